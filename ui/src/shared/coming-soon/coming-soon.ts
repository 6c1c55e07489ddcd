import { ChangeDetectionStrategy, Component, input } from '@angular/core';
import { Icon } from '../icons/icon';

/** The honest empty state of a view whose subsystem is not built yet. */
@Component({
  selector: 'app-coming-soon',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon],
  template: `
    <div class="empty" data-testid="coming-soon">
      <app-icon [name]="icon()" [size]="40" [strokeWidth]="1.5" />
      <h1>{{ title() }}</h1>
      <p>{{ description() }}</p>
      <span class="tag">Coming soon</span>
    </div>
  `,
  styles: `
    :host {
      display: grid;
      place-items: center;
      height: 100%;
      padding: 2rem;
    }
    .empty {
      display: grid;
      justify-items: center;
      gap: 0.75rem;
      max-width: 28rem;
      text-align: center;
      color: #9aa3b2;
    }
    h1 {
      margin: 0;
      font-size: 1.35rem;
      color: #f3f4f6;
    }
    p {
      margin: 0;
      line-height: 1.5;
    }
    .tag {
      font-size: 0.75rem;
      text-transform: uppercase;
      letter-spacing: 0.08em;
      padding: 0.2rem 0.6rem;
      border-radius: 999px;
      background: #1e2533;
      color: #38bdf8;
    }
  `,
})
export class ComingSoon {
  readonly title = input.required<string>();
  readonly description = input('This part of Nodara is not available yet.');
  readonly icon = input('layers');
}
