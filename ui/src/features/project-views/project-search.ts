import { Project } from '../projects';

/** The stacks present among the projects, lower-cased and sorted. */
export function distinctStacks(projects: readonly Project[]): string[] {
  return [...new Set(projects.map((p) => (p.stack ?? '').toLowerCase()).filter(Boolean))].sort();
}

/**
 * Projects whose name, description, path, repository URL or stack contains the query (lower-cased,
 * trimmed), limited to one stack when a stack is chosen.
 */
export function searchProjects(
  projects: readonly Project[],
  query: string,
  stack: string | null,
): Project[] {
  const q = query.trim().toLowerCase();
  return projects.filter((p) => {
    if (stack && (p.stack ?? '').toLowerCase() !== stack) return false;
    if (!q) return true;
    return [p.name, p.description, p.path, p.repoUrl, p.stack].some((field) =>
      field?.toLowerCase().includes(q),
    );
  });
}
