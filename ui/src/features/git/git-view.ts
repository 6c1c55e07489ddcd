import { ChangeDetectionStrategy, Component } from '@angular/core';
import { GitDiffViewerComponent } from './git-diff-viewer';
import { GitPanelComponent } from './git-panel';

/** The "git" view: the repositories on the left, the diff of the chosen file on the right. */
@Component({
  selector: 'app-git-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [GitPanelComponent, GitDiffViewerComponent],
  template: `<app-git-panel /><app-git-diff-viewer />`,
  styles: `
    :host {
      display: flex;
      height: 100%;
      min-height: 0;
    }
  `,
})
export class GitView {}
