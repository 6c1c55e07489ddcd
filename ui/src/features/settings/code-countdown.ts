import { DestroyRef, inject, signal } from '@angular/core';

export const RESEND_SECONDS = 60;

/** The wait before another mailed code can be asked for. */
export function codeCountdown() {
  const seconds = signal(0);
  let timer: ReturnType<typeof setInterval> | undefined;
  inject(DestroyRef).onDestroy(() => clearInterval(timer));
  return {
    seconds: seconds.asReadonly(),
    start(): void {
      clearInterval(timer);
      seconds.set(RESEND_SECONDS);
      timer = setInterval(() => {
        seconds.update((s) => s - 1);
        if (seconds() <= 0) clearInterval(timer);
      }, 1000);
    },
  };
}
