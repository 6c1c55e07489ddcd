import { Injector } from '@angular/core';
import { ProjectSecretService } from '../vault';
import { ProjectRunnerService } from './project-runner.service';
import { SweeperService } from './sweeper.service';
import { TaskRunner } from './task-runner.service';
import { TerminalBuffers } from './terminal-buffers';

export interface RunnerHandle {
  runner: ProjectRunnerService;
  buffers: TerminalBuffers;
  secrets: ProjectSecretService;
  tasks: TaskRunner;
  sweeper: SweeperService;
}

declare global {
  interface Window {
    __nodaraRunner?: RunnerHandle;
  }
}

/** Hands the runner to an end-to-end test's driver, beside the data layer's handle. */
export function exposeRunner(injector: Injector): void {
  window.__nodaraRunner = {
    runner: injector.get(ProjectRunnerService),
    buffers: injector.get(TerminalBuffers),
    secrets: injector.get(ProjectSecretService),
    tasks: injector.get(TaskRunner),
    sweeper: injector.get(SweeperService),
  };
}
