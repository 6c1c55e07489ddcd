/** How much of a body is decoded (or read) before the page's thread is let go for a moment. */
export const SLICE_BYTES = 1024 * 1024;

/** Lets the page handle what waits (clicks, drawing) before the work goes on. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve));
}

/**
 * The UTF-8 text of the chunks in order, as `TextDecoder` gives it (invalid bytes become U+FFFD,
 * a leading byte-order mark is dropped). Self-contained: the formatting worker runs it too.
 */
export function decodeUtf8(chunks: readonly Uint8Array[]): string {
  const decoder = new TextDecoder();
  let text = '';
  for (const chunk of chunks) text += decoder.decode(chunk, { stream: true });
  return text + decoder.decode();
}
