import { ChangeDetectionStrategy, Component, input, output } from '@angular/core';
import { Icon } from '../../shared';

/** The confirmation before an integration is unlinked from the account. */
@Component({
  selector: 'app-unlink-confirm',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon],
  template: `
    <div class="dialog-backdrop" (click)="cancelled.emit()" aria-hidden="true"></div>
    <div class="dialog" role="dialog" aria-modal="true" aria-label="Unlink Integration">
      <div class="title">
        <app-icon name="triangle-alert" [size]="22" />
        <div>
          <h3>Unlink Integration</h3>
          <p class="sub">This action has consequences.</p>
        </div>
      </div>
      <p>
        You are about to unlink <strong>{{ integration() }}</strong> from your account.
      </p>
      <p>Are you sure you want to proceed?</p>
      <div class="row">
        <button type="button" (click)="cancelled.emit()">Cancel</button>
        <button type="button" class="danger" [disabled]="busy()" (click)="confirmed.emit()">
          {{ busy() ? ' Unlinking... ' : ' Yes, Unlink ' }}
        </button>
      </div>
    </div>
  `,
  styleUrls: ['./tab.css', './dialog.css'],
  styles: `
    .title {
      display: flex;
      gap: 0.75rem;
      color: #f87171;
    }
    .title h3 {
      margin: 0;
      color: #f3f4f6;
    }
    .row {
      justify-content: flex-end;
      margin-top: 1rem;
    }
    p {
      color: #c3c9d4;
      font-size: 0.9rem;
    }
  `,
})
export class UnlinkConfirm {
  readonly integration = input.required<string>();
  readonly busy = input(false);
  readonly confirmed = output();
  readonly cancelled = output();
}
