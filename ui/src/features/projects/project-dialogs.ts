import { Project, describeUnsavedWork } from './project.model';

export interface ConfirmText {
  title: string;
  message: string;
  kind: 'info' | 'warning';
}

interface GitSummary {
  is_dirty: boolean;
  needs_push: boolean;
}

export function deleteFolderText(project: Project, status: GitSummary | null): ConfirmText {
  const work = describeUnsavedWork(status);
  if (work) {
    return {
      title: 'Delete Project - Unsaved Data',
      kind: 'warning',
      message: [
        `⚠️ "${project.name}" has ${work}.`,
        'Are you sure you want to permanently delete this project folder from disk?',
        'This action cannot be undone.',
      ].join('\n\n'),
    };
  }
  return {
    title: 'Delete Project',
    kind: 'warning',
    message: [
      `Delete "${project.name}"?`,
      'This will permanently remove the project folder from disk.',
      'This action cannot be undone.',
    ].join('\n\n'),
  };
}

export function removeRecordText(project: Project): ConfirmText {
  return {
    title: 'Remove Project Record',
    kind: 'info',
    message: [
      `Remove "${project.name}" from this workspace?`,
      "This project hasn't been downloaded yet, so only the workspace record will be removed. No files will be deleted.",
    ].join('\n\n'),
  };
}

export function offloadText(project: Project, status: GitSummary | null): ConfirmText {
  const work = describeUnsavedWork(status);
  if (work) {
    return {
      title: 'Offload Project - Unsaved Data',
      kind: 'warning',
      message: [
        `⚠️ "${project.name}" has ${work}.`,
        'Uncommitted or unpushed changes will be permanently lost. The project will remain in Nodara for future download.',
      ].join('\n\n'),
    };
  }
  return {
    title: 'Offload Project',
    kind: 'info',
    message: [
      `Offload "${project.name}" files from disk?`,
      'This will delete the local project folder to free up space. The project card will remain in your dashboard so you can download it again anytime.',
    ].join('\n\n'),
  };
}

export function removeFromWorkspaceText(project: Project): ConfirmText {
  return {
    title: 'Remove from Workspace',
    kind: 'info',
    message: [
      `Remove "${project.name}" from Workspace?`,
      'This will remove the project card from your dashboard and the cloud.',
      'Crucial: Your physical files on disk will NOT be deleted or modified.',
    ].join('\n\n'),
  };
}
