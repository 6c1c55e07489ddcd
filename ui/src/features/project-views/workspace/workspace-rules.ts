import { Workspace } from '../../workspaces';

/** "Delete Workspace" is offered only while another workspace would remain. */
export function canDeleteWorkspace(workspaceCount: number): boolean {
  return workspaceCount > 1;
}

/** A member who does not own the workspace leaves it instead of deleting it. */
export function leavesInsteadOfDeleting(ws: Pick<Workspace, 'role'>): boolean {
  return !!ws.role && ws.role !== 'Owner';
}

export interface WorkspaceRemovalText {
  title: 'Leave Workspace' | 'Delete Workspace';
  message: string;
  leave: boolean;
}

/** The confirmation shown before a workspace is left or deleted. */
export function workspaceRemovalText(
  ws: Pick<Workspace, 'name' | 'role' | 'memberCount'>,
  projectCount: number,
): WorkspaceRemovalText {
  if (leavesInsteadOfDeleting(ws)) {
    return {
      title: 'Leave Workspace',
      leave: true,
      message: [
        `Are you sure you want to leave the workspace "${ws.name}"?`,
        'You will lose access to all its projects. You can rejoin later with a new invite code.',
      ].join('\n\n'),
    };
  }
  let details =
    projectCount > 0
      ? `This will also remove the ${projectCount} project record(s) registered in this workspace from the app. Your local files on disk will NOT be deleted.`
      : 'This workspace has no registered projects.';
  const others = (ws.memberCount ?? 0) - 1;
  if (others > 0) {
    details += `\n\n⚠️ This workspace has ${others} other member(s). Deleting it will remove access for everyone.`;
  }
  return {
    title: 'Delete Workspace',
    leave: false,
    message: [
      `Are you sure you want to delete the workspace "${ws.name}"?`,
      details,
      'This action cannot be undone.',
    ].join('\n\n'),
  };
}

/** "1 collaborator" / "{n} collaborators": who loses access when sharing is turned off. */
export function collaboratorsText(memberCount: number | undefined): string {
  const n = Math.max(0, (memberCount ?? 0) - 1);
  return n === 1 ? '1 collaborator' : `${n} collaborators`;
}
