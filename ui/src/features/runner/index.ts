import {
  DestroyRef,
  EnvironmentProviders,
  Injector,
  Provider,
  inject,
  provideEnvironmentInitializer,
} from '@angular/core';
import { PROJECT_RUNNER, ProjectRunner, ProjectStore, automationArmed } from '../projects';
import { ProjectRunnerService } from './project-runner.service';
import { SweeperService } from './sweeper.service';
import { TerminalBuffers } from './terminal-buffers';

export { ProjectRunnerService } from './project-runner.service';
export { TerminalPanel } from './terminal-panel';
export { TerminalBuffers } from './terminal-buffers';
export { TaskRunner } from './task-runner.service';
export { SweeperService, type OfferedTarget, type SweepResult } from './sweeper.service';
export { type SweepOptions, type SweepTarget } from './sweeper-targets';
export {
  DEFAULT_TASK_COLOR,
  DEFAULT_TASK_ICON,
  EMPTY_TASK_FILE,
  SCRIPTS_DIR,
  conditionsOf,
  initialValues,
  inputType,
  isInputVisible,
  scriptCommand,
  taskNameFromFile,
  taskTabId,
  valueText,
  type ProjectTask,
  type ShowIfCondition,
  type TaskFile,
  type TaskInput,
  type TaskInputOption,
  type TaskInputType,
  type TaskStatus,
  type TaskValues,
} from './task-model';
export {
  DEFAULT_TUNNEL_PROVIDERS,
  TUNNEL_SETTINGS_KEY,
  type TunnelProvider,
} from './tunnel-providers';

/**
 * The runner behind the project store's `PROJECT_RUNNER`, the terminal's line buffers fed from
 * every producer (runner, task runner, sweeper), and the store told when a project's process ended by itself.
 */
export function provideProjectRunner(): (Provider | EnvironmentProviders)[] {
  return [
    {
      provide: PROJECT_RUNNER,
      useFactory: (): ProjectRunner => {
        const runner = inject(ProjectRunnerService);
        return {
          start: (project) => runner.runProject(project),
          stop: (project) => runner.stopProject(project.id),
          openIde: (project) => runner.openWithIde(project),
        };
      },
    },
    provideEnvironmentInitializer(() => {
      const runner = inject(ProjectRunnerService);
      const store = inject(ProjectStore);
      const buffers = inject(TerminalBuffers);
      const sweeper = inject(SweeperService);
      const subscriptions = [
        runner.logs$.subscribe((line) => buffers.push(line)),
        sweeper.logs$.subscribe((line) => buffers.push(line)),
        store.output.subscribe((line) => buffers.push(line)),
        runner.ended$.subscribe((id) => {
          if (store.get(id)?.status === 'running') store.setProjectStatus(id, 'idle');
        }),
      ];
      inject(DestroyRef).onDestroy(() => subscriptions.forEach((s) => s.unsubscribe()));
      // A page driven by an end-to-end test (and only such a page) gets the runner's handle,
      // from a chunk no other page loads.
      if (automationArmed()) {
        const injector = inject(Injector);
        import('./runner-automation').then(
          (m) => m.exposeRunner(injector),
          (e) => console.error('[ProjectRunner] The automation handle failed to load', e),
        );
      }
    }),
  ];
}
