import {
  canDeleteWorkspace,
  collaboratorsText,
  leavesInsteadOfDeleting,
  workspaceRemovalText,
} from './workspace-rules';

describe('workspace removal rules', () => {
  it.each([
    [1, false],
    [2, true],
  ])('with %i workspace(s), "Delete Workspace" offered: %s', (count, offered) => {
    expect(canDeleteWorkspace(count)).toBe(offered);
  });

  it.each([
    [undefined, false],
    ['Owner', false],
    ['Admin', true],
    ['Member', true],
  ])('role %j leaves instead of deleting: %s', (role, leaves) => {
    expect(leavesInsteadOfDeleting({ role })).toBe(leaves);
  });

  it("a Member's delete becomes a leave", () => {
    const text = workspaceRemovalText({ name: 'Team', role: 'Member', memberCount: 3 }, 4);
    expect(text).toEqual({
      title: 'Leave Workspace',
      leave: true,
      message:
        'Are you sure you want to leave the workspace "Team"?\n\nYou will lose access to all its projects. You can rejoin later with a new invite code.',
    });
  });

  it('an owner is told what goes with the workspace and who loses access', () => {
    expect(workspaceRemovalText({ name: 'Team', role: 'Owner', memberCount: 3 }, 2).message).toBe(
      'Are you sure you want to delete the workspace "Team"?\n\n' +
        'This will also remove the 2 project record(s) registered in this workspace from the app. Your local files on disk will NOT be deleted.\n\n' +
        '⚠️ This workspace has 2 other member(s). Deleting it will remove access for everyone.\n\n' +
        'This action cannot be undone.',
    );
    expect(workspaceRemovalText({ name: 'Solo' }, 0)).toEqual({
      title: 'Delete Workspace',
      leave: false,
      message:
        'Are you sure you want to delete the workspace "Solo"?\n\nThis workspace has no registered projects.\n\nThis action cannot be undone.',
    });
  });

  it.each([
    [2, '1 collaborator'],
    [4, '3 collaborators'],
    [undefined, '0 collaborators'],
  ])('%j members: %j lose access when sharing stops', (members, text) => {
    expect(collaboratorsText(members)).toBe(text);
  });
});
