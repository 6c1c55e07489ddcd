export type ProjectStatus = 'idle' | 'running' | 'cloning' | 'error';

export interface ProjectEnvironment {
  name: string;
  url: string;
  branch: string;
}

export interface Project {
  id: string;
  name: string;
  path: string;
  stack: string;
  status: ProjectStatus;
  type: 'local' | 'remote' | string;
  icon: string;
  ide: string;
  workspaceId?: string;
  isCloned: boolean;
  isDirty: boolean;
  needsPush: boolean;
  repoUrl?: string;
  sshHost?: string;
  remotePath?: string;
  environments?: ProjectEnvironment[];
  toolIds?: string[];
  productionUrl?: string;
  documentationUrl?: string;
  customStartCommand?: string;
  description?: string;
  order?: number;
  lastSyncedOrder: number;
  isDeleted?: boolean;
}

export interface NewProjectInput {
  name: string;
  path: string;
  type?: string;
  icon: string;
  ide?: string;
  workspaceId?: string;
  stack?: string;
  repoUrl?: string;
  sshHost?: string;
  remotePath?: string;
  productionUrl?: string;
  documentationUrl?: string;
  customStartCommand?: string;
  description?: string;
}

/** The tab id of the sweeper in the terminal panel. */
export const SWEEPER_TAB_ID = '__global_clean__';
export const DEFAULT_IDE = 'antigravity2';

const LOCAL_ONLY = ['path', 'status', 'isCloned', 'isDirty', 'needsPush', 'ide'] as const;

/** The record as the service may see it: without this device's folder and state. */
export function projectPayload<T extends Partial<Project>>(p: T): Partial<Project> {
  const copy: Record<string, unknown> = { ...p };
  for (const key of LOCAL_ONLY) delete copy[key];
  return copy as Partial<Project>;
}

/** "proj_{ms}_{first 8 characters of the base64 of the path's UTF-8 bytes}". */
export function newProjectId(path: string, now = Date.now()): string {
  const bytes = new TextEncoder().encode(path);
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return `proj_${now}_${btoa(binary).slice(0, 8)}`;
}

/** A guess from the project's name, used when a renamed project's stack is still unknown. */
export function guessStackFromName(name: string): string {
  const n = name.toLowerCase();
  const has = (...words: string[]) => words.some((w) => n.includes(w));
  if (has('angular', 'ui')) return 'angular';
  if (has('react', 'web')) return 'react';
  if (has('api', 'node')) return 'node';
  if (has('core', 'net', 'dotnet')) return 'dotnet';
  if (has('go')) return 'go';
  if (has('docker', 'infra')) return 'docker';
  return 'unknown';
}

export function isBlank(text: string | null | undefined): boolean {
  return !text || text.trim() === '';
}

/**
 * "uncommitted changes", "unpushed commits" or both joined by " and "; empty when clean. A status
 * that could not be read (null) is never taken for a clean one.
 */
export function describeUnsavedWork(
  status: { is_dirty: boolean; needs_push: boolean } | null,
): string {
  if (!status) return 'work whose git status could not be read';
  const parts: string[] = [];
  if (status.is_dirty) parts.push('uncommitted changes');
  if (status.needs_push) parts.push('unpushed commits');
  return parts.join(' and ');
}

/** The last folder name of a remote path ("/srv/app/" → "app"), or null when it has none. */
export function lastPathSegment(remotePath: string): string | null {
  const segment =
    remotePath
      .replace(/[\\/]+$/, '')
      .split(/[\\/]/)
      .pop() ?? '';
  if (!segment || segment === '.' || segment === '..' || segment === '~' || segment.includes(':')) {
    return null;
  }
  return segment;
}

/** Joins a folder and a name with the separator the folder already uses. */
export function joinPath(base: string, name: string): string {
  const sep = base.includes('\\') && !base.includes('/') ? '\\' : '/';
  return base.endsWith('/') || base.endsWith('\\') ? `${base}${name}` : `${base}${sep}${name}`;
}
