export {
  changePaths,
  displayName,
  getFileName,
  getStagedStatus,
  getUnstagedStatus,
  isDirty,
  stagedLines,
  unstagedLines,
  type ChangePaths,
} from './change-line';
export {
  NO_SELECTION,
  clickFile,
  fileKey,
  type FileClick,
  type FileSelection,
} from './file-selection';
export { diffView, type DiffRow, type DiffView } from './diff-rows';
export { GitDiffViewerComponent } from './git-diff-viewer';
export { GitPanelComponent } from './git-panel';
export { GitService } from './git.service';
export { GitView } from './git-view';
