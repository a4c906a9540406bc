/**
 * The text the page shows for a failure. A command failure is a text and is used unchanged; an error
 * object raised by the page or the web platform shows as "Type: message" (so "Error: ..." for the
 * page's own). The fallback stands in only for nothing or an empty text.
 */
export function errorText(failure: unknown, fallback: string): string {
  if (failure === null || failure === undefined) return fallback;
  const text = typeof failure === 'string' ? failure : String(failure);
  return text === '' ? fallback : text;
}
