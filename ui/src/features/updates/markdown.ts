import DOMPurify from 'dompurify';
import { marked } from 'marked';

/** Release-note text as HTML: Markdown rendered, then cleaned of anything that could run. */
export function renderMarkdown(text: string | undefined | null): string {
  const html = marked.parse(text ?? '', { async: false, gfm: true, breaks: true });
  return DOMPurify.sanitize(html, { USE_PROFILES: { html: true } });
}
