import type { ClientEntry } from '../state/pageState';

/** Lower-case, runs of anything but a-z and 0-9 become one "-", no "-" at either end. */
export function slug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
}

function presentText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** One element of the site's list; anything that is no object counts as one without fields. */
export function clientEntry(element: unknown): ClientEntry {
  const fields = element !== null && typeof element === 'object' ? (element as Record<string, unknown>) : {};
  const label = presentText(fields.label);
  const siteSlug = presentText(fields.slug);
  return {
    key: presentText(fields.key) ?? slug(label ?? siteSlug ?? 'default'),
    label: label ?? siteSlug ?? 'Default',
    default: fields.default === true,
  };
}

/** The list `clients` inside the answer's `data`: entries without a key dropped, default first, then by label. */
export function clientEntries(body: unknown): ClientEntry[] {
  const data = (body as { data?: unknown } | null)?.data;
  const clients = (data as { clients?: unknown } | null | undefined)?.clients;
  const list = Array.isArray(clients) ? clients : [];
  // Array.prototype.sort is stable, so equal entries keep the site's order.
  return list
    .map(clientEntry)
    .filter((entry) => entry.key !== '')
    .sort((a, b) => Number(b.default) - Number(a.default) || a.label.localeCompare(b.label));
}

/** The stored selection when the list still holds it, else the first default entry, else the first, else "default". */
export function chooseSelection(entries: ClientEntry[], stored: string): string {
  if (stored !== '' && entries.some((entry) => entry.key === stored)) return stored;
  return (entries.find((entry) => entry.default) ?? entries[0])?.key ?? 'default';
}

export const FALLBACK_CLIENT: ClientEntry = { key: 'default', label: 'Default', default: true };
