import { firstLine, renderUntrustedMarkdown } from './markdown';

describe('untrusted Markdown', () => {
  it.each([
    ['<script>window.ran = 1</script>', '&lt;script&gt;window.ran = 1&lt;/script&gt;'],
    ['hi <img src=x onerror="window.ran=1">', 'hi &lt;img src=x onerror="window.ran=1"&gt;'],
  ])('raw HTML %j shows as text', (notes, shown) => {
    const html = renderUntrustedMarkdown(notes);
    expect(html).toContain(shown);
    const box = document.createElement('div');
    box.innerHTML = html;
    expect(box.querySelector('script, img')).toBeNull();
  });

  it('script URLs in links are removed and Markdown still renders', () => {
    const box = document.createElement('div');
    box.innerHTML = renderUntrustedMarkdown(
      '# Notes\n**bold** [x](javascript:alert(1)) [ok](https://a.test)',
    );
    expect(box.querySelector('h1')?.textContent).toBe('Notes');
    expect(box.querySelector('strong')?.textContent).toBe('bold');
    const hrefs = [...box.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    expect(hrefs).not.toContain('javascript:alert(1)');
    expect(hrefs).toContain('https://a.test');
  });

  it('the collapsed preview is the first line', () => {
    expect(firstLine('\n  Deploys on Tuesday\nmore')).toBe('Deploys on Tuesday');
    expect(firstLine(undefined)).toBe('');
  });
});
