import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { ToastService } from './toast.service';

@Component({
  selector: 'app-toast-container',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="stack" aria-live="polite">
      @for (toast of toasts.toasts(); track toast.id) {
        <div class="toast" [class]="'toast toast-' + toast.kind" role="status">
          <span class="icon" aria-hidden="true">
            @switch (toast.kind) {
              @case ('error') {
                ✖
              }
              @case ('success') {
                ✔
              }
              @default {
                ℹ
              }
            }
          </span>
          <div class="body">
            <div class="title">{{ toast.title }}</div>
            <div class="message">{{ toast.message }}</div>
          </div>
          <button type="button" class="close" aria-label="Close" (click)="toasts.remove(toast.id)">
            ×
          </button>
        </div>
      }
    </div>
  `,
  styles: `
    .stack {
      position: fixed;
      right: 1rem;
      bottom: 1rem;
      z-index: 10000;
      display: flex;
      flex-direction: column;
      gap: 0.5rem;
    }
    .toast {
      width: 20rem;
      display: flex;
      gap: 0.75rem;
      align-items: flex-start;
      padding: 0.75rem 1rem;
      border-radius: 0.5rem;
      background: #1a1d24;
      border: 1px solid #2a2f3a;
      box-shadow: 0 8px 24px rgb(0 0 0 / 40%);
      animation: slide-in 200ms ease-out;
    }
    .toast-error .icon {
      color: #f87171;
    }
    .toast-success .icon {
      color: #4ade80;
    }
    .toast-info .icon {
      color: #38bdf8;
    }
    .body {
      flex: 1;
      min-width: 0;
    }
    .title {
      font-weight: 600;
      white-space: nowrap;
      overflow: hidden;
      text-overflow: ellipsis;
    }
    .message {
      font-size: 0.875rem;
      color: #9ca3af;
      overflow-wrap: anywhere;
    }
    .close {
      background: none;
      border: 0;
      color: #9ca3af;
      cursor: pointer;
      font-size: 1.1rem;
    }
    @keyframes slide-in {
      from {
        transform: translateX(110%);
      }
      to {
        transform: translateX(0);
      }
    }
  `,
})
export class ToastContainer {
  protected readonly toasts = inject(ToastService);
}
