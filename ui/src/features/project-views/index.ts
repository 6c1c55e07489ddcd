export { ProjectModalsHost } from './modals-host';
export { ProjectActions } from './project-actions';
export { RUNNER_VIEWS, type RunnerViews } from './runner-views';
export { SearchView } from './search-view';
export { WorkspaceView } from './workspace-view';
export { WorkspaceActions } from './workspace/workspace-actions';
