import { TestBed } from '@angular/core/testing';
import { ToastContainer } from './toast-container';
import { ToastService } from './toast.service';

describe('app-toast-container', () => {
  it('stacks toasts in order with title, message and a close button', async () => {
    const fixture = TestBed.createComponent(ToastContainer);
    const toasts = TestBed.inject(ToastService);
    toasts.showError('Clone Failed', 'No repository URL was provided.');
    toasts.showSuccess('IDE Opened', 'Opening api in code');
    await fixture.whenStable();

    const el = fixture.nativeElement as HTMLElement;
    const shown = [...el.querySelectorAll('.toast')];
    expect(shown.map((t) => t.querySelector('.title')!.textContent!.trim())).toEqual([
      'Clone Failed',
      'IDE Opened',
    ]);
    expect(shown[0].classList).toContain('toast-error');
    expect(shown[0].querySelector('.message')!.textContent).toContain(
      'No repository URL was provided.',
    );

    shown[0].querySelector<HTMLButtonElement>('button.close')!.click();
    await fixture.whenStable();
    expect(el.querySelectorAll('.toast')).toHaveLength(1);
  });
});
