import { afterEach, describe, expect, test, vi } from 'vitest';
import { connectBridge } from '../../src/bridge/bridge';
import { clientSettingsStore } from '../../src/clients/clientSettings';
import { MAX_ANSWER_BYTES, readCappedJson } from '../../src/page/cappedJson';
import { loadClients } from '../../src/page/clientProfiles';
import { loadNews } from '../../src/page/newsFlow';
import { createPageContext, type PageContext } from '../../src/page/pageContext';

const encoder = new TextEncoder();

/** A body handed out in `chunks`, recording how many were pulled and whether the reader gave up. */
function streamed(chunks: Uint8Array[], headers: Record<string, string> = {}) {
  const seen = { pulled: 0, cancelled: false };
  let next = 0;
  const body = new ReadableStream<Uint8Array>(
    {
      pull(controller) {
        if (next === chunks.length) return controller.close();
        seen.pulled += 1;
        controller.enqueue(chunks[next++]);
      },
      cancel() {
        seen.cancelled = true;
      },
    },
    { highWaterMark: 0 },
  );
  return { response: new Response(body, { headers }), seen };
}

describe('capped JSON reader', () => {
  test.each([
    ['a small answer', ['{"data":', '[1,2]}'], { data: [1, 2] }],
    ['a byte-order mark and a character split across chunks', ['\uFEFF"\u00e9', '"'], 'é'],
  ])('reads %s like response.json()', async (_, parts, expected) => {
    const bytes = encoder.encode(parts.join(''));
    // The split inside the two-byte character: the decoder must see the bytes joined.
    const chunks = [bytes.slice(0, bytes.length - 2), bytes.slice(bytes.length - 2)];
    expect(await readCappedJson(streamed(chunks).response)).toEqual(expected);
  });

  test('takes an answer of exactly the cap', async () => {
    const text = `"${'x'.repeat(14)}"`;
    expect(await readCappedJson(streamed([encoder.encode(text)]).response, 16)).toBe('x'.repeat(14));
  });

  test('refuses a declared length past the cap without reading the body', async () => {
    const { response, seen } = streamed([encoder.encode('{}')], { 'content-length': String(MAX_ANSWER_BYTES + 1) });
    await expect(readCappedJson(response)).rejects.toThrow(`The answer is larger than ${MAX_ANSWER_BYTES} bytes`);
    expect(seen.pulled).toBe(0);
    expect(seen.cancelled).toBe(true);
  });

  test('stops reading an undeclared endless answer at the first chunk past the cap', async () => {
    const mebibyte = encoder.encode('"' + 'x'.repeat(1024 * 1024 - 1));
    const { response, seen } = streamed(Array.from({ length: 50 }, () => mebibyte));
    await expect(readCappedJson(response)).rejects.toThrow('The answer is larger than');
    expect(seen.pulled).toBe(5);
    expect(seen.cancelled).toBe(true);
  });

  test('a malformed body fails as response.json() does', async () => {
    await expect(readCappedJson(streamed([encoder.encode('{"data":')]).response)).rejects.toThrow(SyntaxError);
  });
});

describe('site answers past the cap', () => {
  afterEach(() => vi.unstubAllGlobals());

  const noStorage = { getItem: () => null, setItem: () => {} };
  test.each([
    ['news', (context: PageContext) => loadNews(context), 'Failed to load news, using fallback items.'],
    ['client list', (context: PageContext) => loadClients(context, clientSettingsStore(noStorage)), 'Failed to load launcher epics, using default profile.'],
  ])('the %s flow stops reading and takes its error path', async (_, flow, warning) => {
    const mebibyte = encoder.encode('{"data":{"items":[{"title":"' + 'x'.repeat(1024 * 1024)).slice(0, 1024 * 1024);
    const { response, seen } = streamed(Array.from({ length: 50 }, () => mebibyte));
    vi.stubGlobal('fetch', async () => response);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const context = createPageContext(connectBridge(undefined), 'http://page.test');
    await flow(context);
    expect(seen.pulled).toBe(5);
    expect(warn).toHaveBeenCalledWith(warning, expect.any(Error));
    expect(context.store.get()).toMatchObject({
      errorOpen: true,
      errorDialogText: `Error: The answer is larger than ${MAX_ANSWER_BYTES} bytes`,
    });
  });
});
