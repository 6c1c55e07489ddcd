import { InjectionToken } from '@angular/core';

/** A project as deep links find it. */
export interface LinkedProject {
  id: string;
  name: string;
  path?: string;
  repoUrl?: string;
  workspaceId?: string;
}

/**
 * What deep links act on, provided by the subsystems that own it (projects, workspaces, the API
 * client). A missing member means that subsystem is not there yet.
 */
export interface DeepLinkTargets {
  projects?(): LinkedProject[];
  workspaceExists?(id: string): boolean;
  setActiveWorkspace?(id: string): void;
  runProject?(project: LinkedProject): Promise<unknown> | void;
  stopProject?(project: LinkedProject): Promise<unknown> | void;
  importCurl?(curl: string): void;
}

export const DEEP_LINK_TARGETS = new InjectionToken<DeepLinkTargets>('DEEP_LINK_TARGETS', {
  providedIn: 'root',
  factory: () => ({}),
});
