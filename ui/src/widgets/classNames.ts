/** Class text of `Field`, `Input` and `Stack`: the base class and the caller's class, trimmed. */
export function baseWithClass(base: string, extra = ''): string {
  return `${base} ${extra}`.trim();
}

export type ButtonVariant = 'primary' | 'secondary' | 'plain' | 'danger' | 'page' | 'card';

/** Class text of `Button` and `LinkButton`: base, caller's class, variant class, then full and compact. */
export function buttonClassText(
  base: string,
  options: { className?: string; variant: ButtonVariant; full?: boolean; compact?: boolean },
): string {
  const parts = [`${base} ${options.className ?? ''}`.trim()];
  if (options.variant !== 'primary') parts.push(`${base}-${options.variant}`);
  if (options.full) parts.push(`${base}-full`);
  if (options.compact) parts.push(`${base}-compact`);
  return parts.join(' ');
}
