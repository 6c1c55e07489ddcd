/** How much of a body is decoded (or read) before the page's thread is let go for a moment. */
export const SLICE_BYTES = 1024 * 1024;

/** Lets the page handle what waits (clicks, drawing) before the work goes on. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve));
}

/**
 * The UTF-8 text of the chunks in order, as `TextDecoder` gives it (invalid bytes become U+FFFD,
 * a leading byte-order mark is dropped). A large body is decoded a megabyte at a time with the
 * page's thread let go in between, so decoding tens of megabytes never freezes the page.
 */
export async function decodeUtf8(chunks: readonly Uint8Array[]): Promise<string> {
  const decoder = new TextDecoder();
  const parts: string[] = [];
  let sinceYield = 0;
  for (const chunk of chunks) {
    for (let at = 0; at < chunk.length; at += SLICE_BYTES) {
      if (sinceYield >= SLICE_BYTES) {
        sinceYield = 0;
        await yieldToPage();
      }
      const slice = chunk.subarray(at, at + SLICE_BYTES);
      parts.push(decoder.decode(slice, { stream: true }));
      sinceYield += slice.length;
    }
  }
  parts.push(decoder.decode());
  return parts.join('');
}
