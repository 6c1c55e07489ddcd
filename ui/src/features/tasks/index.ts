export { ProjectTasks } from './task-list';
export { TaskEditorModal } from './task-editor-modal';
export { SweeperPanel } from './sweeper-panel';
