import { ChangeDetectionStrategy, Component } from '@angular/core';
import { ComingSoon } from '../../../shared';

/** Placeholder until this subsystem is built: says so instead of showing made-up data. */
@Component({
  selector: 'app-workspace-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ComingSoon],
  template: `<app-coming-soon
    title="Workspaces"
    icon="layers"
    description="Your workspaces and their projects."
  />`,
})
export class WorkspaceView {}
