import { ChangeDetectionStrategy, Component, computed, input, output } from '@angular/core';
import { Icon } from '../icons/icon';

export type ConfirmKind = 'warning' | 'error' | 'info';

/** The shared yes/no dialog; a click on the backdrop counts as cancelling. */
@Component({
  selector: 'app-confirm-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon],
  template: `
    <div class="backdrop" (click)="cancelAction.emit()" aria-hidden="true"></div>
    <div class="dialog" role="dialog" aria-modal="true" [attr.aria-label]="title()">
      <div class="head" [attr.data-kind]="kind()">
        <app-icon [name]="icon()" [size]="22" />
        <h2>{{ title() }}</h2>
      </div>
      <p class="message">{{ message() }}</p>
      <ng-content />
      <div class="actions">
        @if (!hideCancel()) {
          <button type="button" class="cancel" (click)="cancelAction.emit()">
            {{ cancelText() }}
          </button>
        }
        <button type="button" class="confirm" [attr.data-kind]="kind()" (click)="confirm.emit()">
          {{ confirmText() }}
        </button>
      </div>
    </div>
  `,
  styles: `
    :host {
      position: fixed;
      inset: 0;
      z-index: 100;
      display: grid;
      place-items: center;
    }
    .backdrop {
      position: absolute;
      inset: 0;
      background: rgb(0 0 0 / 60%);
    }
    .dialog {
      position: relative;
      width: min(26rem, calc(100vw - 2rem));
      background: #151821;
      border: 1px solid #262c38;
      border-radius: 0.75rem;
      padding: 1.25rem;
      box-shadow: 0 20px 50px rgb(0 0 0 / 50%);
    }
    .head {
      display: flex;
      align-items: center;
      gap: 0.6rem;
      color: #38bdf8;
    }
    .head[data-kind='warning'] {
      color: #fbbf24;
    }
    .head[data-kind='error'] {
      color: #f87171;
    }
    h2 {
      margin: 0;
      font-size: 1.05rem;
      color: #f3f4f6;
    }
    .message {
      white-space: pre-line;
      color: #aeb4c0;
      font-size: 0.9rem;
    }
    .actions {
      display: flex;
      justify-content: flex-end;
      gap: 0.5rem;
      margin-top: 1rem;
    }
    button {
      font: inherit;
      font-size: 0.875rem;
      padding: 0.45rem 0.9rem;
      border-radius: 0.45rem;
      border: 1px solid #2f3645;
      background: #1a1d24;
      color: inherit;
      cursor: pointer;
    }
    .confirm {
      border-color: transparent;
      background: #2563eb;
      color: #fff;
    }
    .confirm[data-kind='warning'] {
      background: #d97706;
    }
    .confirm[data-kind='error'] {
      background: #dc2626;
    }
  `,
})
export class ConfirmModal {
  readonly title = input('Confirm');
  readonly message = input('Are you sure?');
  readonly kind = input<ConfirmKind>('warning');
  readonly hideCancel = input(false);
  readonly confirmText = input('Confirm');
  readonly cancelText = input('Cancel');
  readonly confirm = output();
  readonly cancelAction = output();

  protected readonly icon = computed(() =>
    this.kind() === 'error' ? 'circle-alert' : this.kind() === 'info' ? 'info' : 'triangle-alert',
  );
}
