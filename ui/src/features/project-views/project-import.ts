import { NewProjectInput, Project, workspaceOf } from '../projects';

/** A repository as the service lists it; older answers use capitalised keys. */
export type RepoEntry = Record<string, unknown>;

function text(entry: RepoEntry, ...keys: string[]): string {
  for (const key of keys) {
    const value = entry[key];
    if (typeof value === 'string' && value) return value;
  }
  return '';
}

export function repoUrlOf(entry: RepoEntry): string {
  return text(entry, 'RepoUrl', 'repoUrl');
}

/**
 * The projects a GitHub import adds to one workspace: repositories with a URL, in the selection
 * (when one is given), not already a project of that workspace and not ignored (removed earlier).
 */
export function planGithubImport(
  repos: readonly RepoEntry[],
  existing: readonly Project[],
  workspaceId: string,
  ignoredRepoUrls: readonly string[],
  selection?: ReadonlySet<string> | null,
): NewProjectInput[] {
  const taken = new Set(
    existing.filter((p) => workspaceOf(p) === workspaceId && p.repoUrl).map((p) => p.repoUrl!),
  );
  const ignored = new Set(ignoredRepoUrls);
  const out: NewProjectInput[] = [];
  for (const repo of repos) {
    const repoUrl = repoUrlOf(repo);
    if (!repoUrl || (selection && !selection.has(repoUrl))) continue;
    if (taken.has(repoUrl) || ignored.has(repoUrl)) continue;
    taken.add(repoUrl);
    out.push({
      name: text(repo, 'Name', 'name') || 'Unnamed',
      path: '',
      type: 'remote',
      icon: 'git-branch',
      ide: 'none',
      workspaceId,
      stack: 'auto',
      repoUrl,
      description: text(repo, 'Description', 'description'),
    });
  }
  return out;
}

/** The projects an import of local folders adds: folders not yet a project path of that workspace. */
export function planLocalImport(
  folders: readonly string[],
  existing: readonly Project[],
  workspaceId: string,
): NewProjectInput[] {
  const taken = new Set(existing.filter((p) => workspaceOf(p) === workspaceId).map((p) => p.path));
  const out: NewProjectInput[] = [];
  for (const path of folders) {
    if (taken.has(path)) continue;
    taken.add(path);
    const segment =
      path
        .replace(/[\\/]+$/, '')
        .split(/[\\/]/)
        .pop() ?? '';
    out.push({
      name: segment || 'Unnamed Project',
      path,
      type: 'local',
      icon: 'folder',
      ide: 'antigravity2',
      workspaceId,
      stack: 'auto',
    });
  }
  return out;
}

/** "Successfully imported 1 project." / "Successfully imported 3 projects." */
export function localImportMessage(count: number): string {
  return `Successfully imported ${count} project${count === 1 ? '' : 's'}.`;
}
