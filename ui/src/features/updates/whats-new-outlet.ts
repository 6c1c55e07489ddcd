import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { UpdateService } from './update.service';
import { WhatsNewModal } from './whats-new-modal';
import { WhatsNewService } from './whats-new.service';

/** The what's-new dialog while it is open, for the application's modal layer. */
@Component({
  selector: 'app-whats-new-outlet',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [WhatsNewModal],
  template: `
    @if (notes.isOpen()) {
      <app-whats-new-modal [runningVersion]="updates.currentVersion()" />
    }
  `,
})
export class WhatsNewOutlet {
  protected readonly notes = inject(WhatsNewService);
  protected readonly updates = inject(UpdateService);
}
