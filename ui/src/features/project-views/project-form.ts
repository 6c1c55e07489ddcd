/** The choices and rules of the project dialog, kept apart from the component so they can be tested. */

export const PROJECT_ICONS = [
  'folder',
  'code',
  'globe',
  'database',
  'cpu',
  'cloud',
  'layers',
  'terminal',
  'box',
  'git-branch',
  'zap',
  'star',
] as const;

export const IDE_CHOICES = [
  { id: 'antigravity2', label: 'Antigravity 2 (App)' },
  { id: 'antigravity_ide', label: 'Antigravity IDE' },
  { id: 'vscode', label: 'VS Code' },
  { id: 'cursor', label: 'Cursor' },
  { id: 'webstorm', label: 'WebStorm' },
  { id: 'idea', label: 'IntelliJ' },
  { id: 'zed', label: 'Zed' },
  { id: 'none', label: 'None' },
] as const;

export const STACK_CHOICES = [
  { id: 'auto', label: 'Auto-Detect', start: '' },
  { id: 'angular', label: 'Angular', start: 'npm start' },
  { id: 'react', label: 'React', start: 'npm run dev' },
  { id: 'dotnet', label: '.NET / C#', start: 'dotnet run' },
  { id: 'node', label: 'Node.js', start: 'npm start' },
  { id: 'go', label: 'Go', start: 'go run .' },
  { id: 'docker', label: 'Docker', start: 'docker compose up' },
  { id: 'tauri', label: 'Tauri (Desktop App)', start: 'npm run tauri dev' },
  { id: 'static', label: 'Static HTML', start: 'npx serve .' },
  { id: 'unknown', label: 'Other / Unknown', start: '' },
] as const;

/** The label a card shows for an IDE id; an unknown id shows as itself. */
export function ideLabel(id: string | null | undefined): string {
  if (id === 'antigravity') return 'Antigravity 2';
  return IDE_CHOICES.find((c) => c.id === id)?.label ?? id ?? '';
}

export function stackLabel(id: string | null | undefined): string {
  return STACK_CHOICES.find((c) => c.id === id)?.label ?? id ?? '';
}

export function proposedStartCommand(stack: string): string {
  return STACK_CHOICES.find((c) => c.id === stack)?.start ?? '';
}

/**
 * The start command after the stack changed: the new stack's proposal while the command is empty
 * or one of the proposals; a command the user wrote stays.
 */
export function startCommandAfterStackChange(stack: string, current: string): string {
  const proposals = new Set(STACK_CHOICES.map((c) => c.start as string));
  if (!current || proposals.has(current)) return proposedStartCommand(stack);
  return current;
}

/** Where new projects go on this system: a folder under the user's home, or C:\ on Windows. */
export interface ProjectsRoot {
  windows: boolean;
  home: string | null;
}

/** "{root}/Nodara/Projects/{name in lower case, white space runs as "-"}". */
export function proposedProjectPath(name: string, root: ProjectsRoot): string {
  const folder = name.toLowerCase().replace(/\s+/g, '-');
  if (root.windows) return `C:\\Nodara\\Projects\\${folder}`;
  const home = (root.home ?? '~').replace(/\/+$/, '');
  return `${home}/Nodara/Projects/${folder}`;
}

/** The last segment of a folder path (both separators count). */
export function folderName(path: string): string {
  return (
    path
      .replace(/[\\/]+$/, '')
      .split(/[\\/]/)
      .pop() ?? ''
  );
}

/** "https://" in front of a link that names no http(s) scheme. */
export function externalLink(url: string): string {
  return /^https?:\/\//i.test(url) ? url : `https://${url}`;
}

/** The branch page of a repository: "{repoUrl without .git}/tree/{branch}". */
export function branchUrl(repoUrl: string, branch: string): string {
  return `${repoUrl.replace(/\.git$/i, '')}/tree/${branch}`;
}

/** A port typed into the expose-port prompt: digits only, anything else means "do nothing". */
export function parsePortAnswer(answer: string | null | undefined): string | null {
  const text = (answer ?? '').trim();
  return /^\d+$/.test(text) ? text : null;
}

/** Environment tab colours: Dev green, Homolog yellow, Prod red, others blue. */
export function environmentColor(name: string): string {
  switch (name) {
    case 'Dev':
      return 'green';
    case 'Homolog':
      return 'yellow';
    case 'Prod':
      return 'red';
    default:
      return 'blue';
  }
}
