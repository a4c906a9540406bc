import type { NewsItem } from '../state/pageState';
import { readCappedJson } from './cappedJson';
import { showError, type PageContext } from './pageContext';

/** The list `items` inside the answer's `data`, or `data` itself when that is a list. */
export function newsList(body: unknown): NewsItem[] {
  const data = (body as { data?: unknown } | null)?.data;
  const items = (data as { items?: unknown } | null | undefined)?.items;
  if (Array.isArray(items)) return items;
  return Array.isArray(data) ? data : [];
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/**
 * What one news row shows for one element of the news list, whatever its shape: a link with its title and
 * byline when the title is text that is not blank, else an empty placeholder (null).
 */
export function newsRow(item: unknown): NewsItem | null {
  const fields = (typeof item === 'object' && item !== null ? item : {}) as Record<string, unknown>;
  const title = text(fields.title);
  if (!title.trim()) return null;
  return { title, slug: text(fields.slug), author: text(fields.author), age: text(fields.age) };
}

/** Replaces the placeholders with the site's first three news items; keeps them on failure or an empty list. */
export async function loadNews(context: PageContext): Promise<void> {
  try {
    const response = await fetch(context.addresses.news);
    if (!response.ok) throw new Error(`News request failed with ${response.status}`);
    const items = newsList(await readCappedJson(response));
    if (items.length > 0) context.store.update({ newsItems: items.slice(0, 3) });
  } catch (failure) {
    console.warn('Failed to load news, using fallback items.', failure);
    showError(context, failure, 'Failed to load latest news.');
  }
}
