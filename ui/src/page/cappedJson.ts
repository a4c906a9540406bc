/** The largest site answer the page reads: the launcher's own cap on the site's JSON answers. */
export const MAX_ANSWER_BYTES = 4 * 1024 * 1024;

const tooLarge = (limit: number) => new Error(`The answer is larger than ${limit} bytes`);

/**
 * The answer's body parsed as JSON, as `response.json()` would, but never more than `limit` bytes of it:
 * a declared length past the cap is refused before reading, and reading stops at the first byte past it.
 * A site can then never make the page hold (or parse) an answer of any size.
 */
export async function readCappedJson(response: Response, limit = MAX_ANSWER_BYTES): Promise<unknown> {
  const body = response.body;
  const declared = Number(response.headers.get('content-length') ?? '');
  if (declared > limit) {
    await body?.cancel().catch(() => {});
    throw tooLarge(limit);
  }
  const chunks: Uint8Array[] = [];
  let total = 0;
  if (body) {
    const reader = body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > limit) {
        await reader.cancel().catch(() => {});
        throw tooLarge(limit);
      }
      chunks.push(value);
    }
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return JSON.parse(new TextDecoder().decode(bytes));
}
