import { Type } from '@angular/core';

export { ProjectModalsHost } from './modals-host';
export { ProjectActions } from './project-actions';
export { RUNNER_VIEWS, type RunnerViews } from './runner-views';
export { WorkspaceActions } from './workspace/workspace-actions';
export { WorkspaceTree } from './workspace/workspace-tree';

/** The workspace and search views load as chunks of their own on first display. */
export const loadWorkspaceView = (): Promise<Type<unknown>> =>
  import('./workspace-view').then((m) => m.WorkspaceView);
export const loadSearchView = (): Promise<Type<unknown>> =>
  import('./search-view').then((m) => m.SearchView);
