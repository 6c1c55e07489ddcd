import { InjectionToken } from '@angular/core';
import { Project } from './project.model';

/** Runs, stops and opens projects; provided by the runner feature. */
export interface ProjectRunner {
  start(project: Project): Promise<void>;
  stop(project: Project): Promise<void>;
  openIde(project: Project): Promise<void>;
}

export const PROJECT_RUNNER = new InjectionToken<ProjectRunner>('PROJECT_RUNNER');

/** One line for a project's terminal tab. */
export interface ProjectLogLine {
  projectId: string;
  text: string;
  type: 'stdout' | 'stderr' | 'info' | 'success' | 'error';
  timestamp: number;
}
