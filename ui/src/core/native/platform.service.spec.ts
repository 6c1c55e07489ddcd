import { TestBed } from '@angular/core/testing';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { PlatformService } from './platform.service';

function setWidth(width: number): void {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
}

describe('PlatformService', () => {
  const width = window.innerWidth;
  afterEach(() => {
    setWidth(width);
    removeFakeShell();
    delete (globalThis as { Capacitor?: unknown }).Capacitor;
  });

  it.each([
    // shell, phone runtime, width → desktop, mobile, native mobile, web, desktop shell
    [true, false, 500, [true, false, false, false, true]],
    [false, false, 1280, [true, false, false, true, false]],
    [false, false, 768, [true, false, false, true, false]],
    [false, false, 767, [false, true, false, true, false]],
    [false, true, 1280, [false, true, true, false, false]],
  ] as const)('shell %s, phone runtime %s, width %i', (shell, phone, w, expected) => {
    if (shell) installFakeShell();
    if (phone) (globalThis as { Capacitor?: unknown }).Capacitor = { isNativePlatform: () => true };
    setWidth(w);
    const p = TestBed.inject(PlatformService);
    expect([
      p.isDesktop(),
      p.isMobile(),
      p.isNativeMobile(),
      p.isWeb(),
      p.isDesktopShell(),
    ]).toEqual(expected);
    expect(p.canRunLocalProcesses()).toBe(expected[0]);
  });

  it('a Capacitor object that is not a native platform is a plain browser', () => {
    (globalThis as { Capacitor?: unknown }).Capacitor = { isNativePlatform: () => false };
    setWidth(1280);
    const p = TestBed.inject(PlatformService);
    expect(p.isNativeMobile()).toBe(false);
    expect(p.isDesktop()).toBe(true);
  });

  it('re-classifies once, 100 ms after the last of a burst of resizes', () => {
    vi.useFakeTimers();
    try {
      setWidth(1280);
      const p = TestBed.inject(PlatformService);
      const detect = vi.spyOn(p, 'detectEnvironment');
      for (const w of [900, 700, 600]) {
        setWidth(w);
        window.dispatchEvent(new Event('resize'));
        vi.advanceTimersByTime(60);
      }
      expect(detect).not.toHaveBeenCalled();
      expect(p.isMobile()).toBe(false);
      vi.advanceTimersByTime(40);
      expect(detect).toHaveBeenCalledTimes(1);
      expect(p.windowWidth()).toBe(600);
      expect(p.isMobile()).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  describe('keyboard', () => {
    class FakeViewport extends EventTarget {
      height = 800;
    }
    const viewport = new FakeViewport();
    const original = Object.getOwnPropertyDescriptor(window, 'visualViewport');
    beforeEach(() => {
      Object.defineProperty(window, 'visualViewport', { configurable: true, value: viewport });
      Object.defineProperty(window, 'innerHeight', { configurable: true, value: 800 });
    });
    afterEach(() => {
      if (original) Object.defineProperty(window, 'visualViewport', original);
      else delete (window as { visualViewport?: unknown }).visualViewport;
      document.documentElement.classList.remove('keyboard-open');
      document.body.classList.remove('keyboard-open');
    });

    it.each([
      ['resize', 680, false],
      ['resize', 679.4, true],
      ['scroll', 420, true],
    ])('a visual viewport %s to %d px counts as keyboard open: %s', (event, visualHeight, open) => {
      const p = TestBed.inject(PlatformService);
      viewport.height = visualHeight;
      viewport.dispatchEvent(new Event(event));
      expect(p.isKeyboardOpen()).toBe(open);
      expect(p.viewportHeight()).toBe(Math.round(visualHeight));
      expect(document.documentElement.classList.contains('keyboard-open')).toBe(open);
      expect(document.body.classList.contains('keyboard-open')).toBe(open);
    });
  });
});
