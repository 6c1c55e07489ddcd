import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { DIFF_ROW_PX, GitDiffViewerComponent } from './git-diff-viewer';
import { GitService } from './git.service';

// A diff of 5,000 lines after its five header lines; line i reads "+line i".
const LINES = 5000;
const HEADER = [
  'diff --git a/f b/f',
  'index 1..2 100644',
  '--- a/f',
  '+++ b/f',
  '@@ -0,0 +1,5000 @@',
];
const LONG_DIFF = `${[...HEADER, ...Array.from({ length: LINES }, (_, i) => `+line ${i}`)].join('\n')}\n`;
const BOX_PX = 400;

describe('GitDiffViewerComponent', () => {
  // The page's layout is not computed here: the box reports the height it would have, and the
  // resize observer is called by hand.
  let resized: (() => void)[];
  beforeEach(() => {
    resized = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(private readonly callback: () => void) {}
        observe() {
          resized.push(this.callback);
        }
        disconnect() {
          resized = resized.filter((c) => c !== this.callback);
        }
      },
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  async function open(diff: string) {
    const content = signal(diff);
    TestBed.configureTestingModule({
      providers: [
        {
          provide: GitService,
          useValue: { selectedDiffFile: signal('f'), currentDiffContent: content },
        },
      ],
    });
    const fixture = TestBed.createComponent(GitDiffViewerComponent);
    await fixture.whenStable();
    const box = fixture.nativeElement.querySelector('[data-testid=diff-body]') as HTMLElement;
    Object.defineProperty(box, 'clientHeight', { value: BOX_PX });
    for (const callback of resized) callback();
    return { fixture, box, content };
  }

  /** The rows in the page, each with the diff line it stands for (by its place in the list). */
  function drawn(box: HTMLElement) {
    const shown = box.querySelector<HTMLElement>('.shown')!;
    const offset = Number(/translateY\((\d+)px\)/.exec(shown.style.transform)?.[1]);
    const first = offset / DIFF_ROW_PX;
    const texts = [...shown.querySelectorAll('.row .text')].map((t) => t.textContent);
    return { first, texts };
  }

  it('draws the rows in sight inside the scroll event, before the frame is painted', async () => {
    const { box } = await open(LONG_DIFF);
    // A jump, a wheel step, the end, back to the top: each checked with no change detection
    // run and no frame in between.
    for (const scrollTop of [40_000, 40_060, (LINES + HEADER.length) * DIFF_ROW_PX - BOX_PX, 0]) {
      box.scrollTop = scrollTop;
      box.dispatchEvent(new Event('scroll'));
      const { first, texts } = drawn(box);
      const firstInSight = Math.floor(scrollTop / DIFF_ROW_PX);
      const lastInSight = Math.ceil((scrollTop + BOX_PX) / DIFF_ROW_PX) - 1;
      expect(first, `rows from the top of the box at ${scrollTop}`).toBeLessThanOrEqual(
        firstInSight,
      );
      expect(first + texts.length - 1, `rows to its bottom at ${scrollTop}`).toBeGreaterThanOrEqual(
        lastInSight,
      );
      const lineAt = (row: number) =>
        row < HEADER.length ? HEADER[row] : `+line ${row - HEADER.length}`;
      expect(texts[firstInSight - first]).toBe(lineAt(firstInSight));
      expect(texts[lastInSight - first]).toBe(lineAt(lastInSight));
    }
  });

  it('shows a new diff from its top, its text as text', async () => {
    const { fixture, box, content } = await open(LONG_DIFF);
    box.scrollTop = 60_000;
    box.dispatchEvent(new Event('scroll'));
    content.set('@@ -1 +1 @@\n-<b>old</b>\n+<i>&amp;</i>\n');
    await fixture.whenStable();
    expect(box.scrollTop).toBe(0);
    box.dispatchEvent(new Event('scroll'));
    expect(drawn(box)).toEqual({
      first: 0,
      texts: ['@@ -1 +1 @@', '-<b>old</b>', '+<i>&amp;</i>'],
    });
    expect(box.querySelectorAll('b, i')).toHaveLength(0);
  });
});
