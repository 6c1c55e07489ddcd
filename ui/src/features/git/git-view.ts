import { ChangeDetectionStrategy, Component } from '@angular/core';
import { ComingSoon } from '../../shared';

/** Placeholder until this subsystem is built: says so instead of showing made-up data. */
@Component({
  selector: 'app-git-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ComingSoon],
  template: `<app-coming-soon
    title="Source Control"
    icon="git-branch"
    description="Changes, diffs, commits and sync across all your cloned projects."
  />`,
})
export class GitView {}
