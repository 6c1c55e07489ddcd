import { DatePipe } from '@angular/common';
import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { SHELL_PROFILE } from '../shell-ports';

/** The red line shown while the account is suspended; an open-ended suspension has no date. */
@Component({
  selector: 'app-suspension-banner',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [DatePipe],
  template: `
    @if (profile.isSuspended()) {
      <div class="banner" role="alert" data-testid="suspension-banner">
        @if (expiresAt(); as until) {
          Conta suspensa até {{ until | date: 'medium' }}. Recursos online limitados.
        } @else {
          Conta suspensa. Recursos online limitados.
        }
      </div>
    }
  `,
  styles: `
    .banner {
      padding: 0.5rem 1rem;
      background: #7f1d1d;
      color: #fee2e2;
      font-size: 0.85rem;
      text-align: center;
    }
  `,
})
export class SuspensionBanner {
  protected readonly profile = inject(SHELL_PROFILE);
  protected readonly expiresAt = computed(() => {
    const at = this.profile.profile().suspensionStatus?.expiresAt;
    if (at === undefined || at === null || at === '') return null;
    const date = new Date(at);
    return Number.isNaN(date.getTime()) ? null : date;
  });
}
