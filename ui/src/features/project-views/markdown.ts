import DOMPurify from 'dompurify';
import { Marked } from 'marked';

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** Markdown whose raw HTML (a script block, an inline tag) is shown as the text it is. */
const notesMarkdown = new Marked({
  async: false,
  gfm: true,
  breaks: true,
  renderer: { html: ({ text }) => escapeHtml(text) },
});

/**
 * Markdown written by other members (shared workspace notes, READMEs) as HTML: raw HTML in it
 * shows as text, and the result is cleaned of scripts, event handlers and script URLs so that
 * nothing in it can run.
 */
export function renderUntrustedMarkdown(text: string | null | undefined): string {
  const html = notesMarkdown.parse(text ?? '', { async: false });
  return DOMPurify.sanitize(html, { USE_PROFILES: { html: true } });
}

/** The first line of a text, for a collapsed preview. */
export function firstLine(text: string | null | undefined): string {
  return (text ?? '').trim().split(/\r?\n/)[0] ?? '';
}
