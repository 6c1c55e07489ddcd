import { TestBed } from '@angular/core/testing';
import { ToastService } from './toast.service';

describe('ToastService', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows ten toasts at once, each leaving 5000 ms after its own creation', () => {
    const toasts = TestBed.inject(ToastService);
    for (let i = 0; i < 10; i++) {
      toasts.showInfo(`t${i}`, 'm');
      vi.advanceTimersByTime(100);
    }
    expect(toasts.toasts().map((t) => t.title)).toEqual([...Array(10)].map((_, i) => `t${i}`));
    expect(new Set(toasts.toasts().map((t) => t.id)).size).toBe(10);
    toasts.toasts().forEach((t) => expect(t.id).toMatch(/^[0-9a-z]{7}$/));

    // t0 was created at 0 ms and it is now 1000 ms.
    vi.advanceTimersByTime(3999);
    expect(toasts.toasts()).toHaveLength(10);
    vi.advanceTimersByTime(1);
    expect(toasts.toasts()[0].title).toBe('t1');
    vi.advanceTimersByTime(450);
    expect(toasts.toasts().map((t) => t.title)).toEqual(['t5', 't6', 't7', 't8', 't9']);
    vi.advanceTimersByTime(500);
    expect(toasts.toasts()).toEqual([]);
  });

  it('keeps the kind and removes on request', () => {
    const toasts = TestBed.inject(ToastService);
    toasts.showError('E', 'bad');
    toasts.showSuccess('S', 'good');
    expect(toasts.toasts().map((t) => t.kind)).toEqual(['error', 'success']);
    toasts.remove(toasts.toasts()[0].id);
    expect(toasts.toasts().map((t) => t.title)).toEqual(['S']);
  });
});
