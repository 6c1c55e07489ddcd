import { ChangeDetectionStrategy, Component } from '@angular/core';
import { ComingSoon } from '../../shared';

/** Placeholder until this subsystem is built: says so instead of showing made-up data. */
@Component({
  selector: 'app-software-hub',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ComingSoon],
  template: `<app-coming-soon
    title="Dev Toolbox"
    icon="wrench"
    description="Install and manage developer tools from one place."
  />`,
})
export class SoftwareHub {}
