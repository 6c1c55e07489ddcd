import { InjectionToken, Signal } from '@angular/core';
import { Project } from '../projects';

/**
 * What the cards and the details dialog need of the runner beyond run, stop and open IDE
 * (which go through the project store): tunnels and tests. Bound by the composition root to the
 * runner feature; without it those controls say they are unavailable.
 */
export interface RunnerViews {
  activeTunnels: Signal<ReadonlySet<string>>;
  tunnelUrls: Signal<Readonly<Record<string, string>>>;
  projectPorts: Signal<Readonly<Record<string, string>>>;
  exposePort(project: Project, port: string): unknown;
  stopTunnel(projectId: string): unknown;
  resolveTestCommand(project: Project): string | null | Promise<string | null>;
  runTests(project: Project): Promise<boolean> | unknown;
}

export const RUNNER_VIEWS = new InjectionToken<RunnerViews>('RUNNER_VIEWS');
