import { ChangeDetectionStrategy, Component } from '@angular/core';
import { ComingSoon } from '../../shared';

/** Placeholder until this subsystem is built: says so instead of showing made-up data. */
@Component({
  selector: 'app-api-client-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ComingSoon],
  template: `<app-coming-soon
    title="API Explorer"
    icon="send"
    description="Collections, environments and requests."
  />`,
})
export class ApiClientView {}
