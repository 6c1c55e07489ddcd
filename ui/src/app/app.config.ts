import {
  ApplicationConfig,
  inject,
  provideAppInitializer,
  provideBrowserGlobalErrorListeners,
} from '@angular/core';
import { BUILD_SETTINGS } from '../environments/build-settings';
import { environment } from '../environments/environment';
import { ApiConfigService } from '../core/api/api-config.service';
import { httpProviders } from '../core/http/http-providers';
import { RUNNER_VIEWS } from '../features/project-views';
import { provideAutomationHook, provideWorkspaceData } from '../features/projects';
import { ProjectRunnerService, provideProjectRunner } from '../features/runner';
import { portProviders } from './ports';
import { shellBindings } from './shell-bindings';
import { viewTableProviders } from './view-table';

export const appConfig: ApplicationConfig = {
  providers: [
    provideBrowserGlobalErrorListeners(),
    { provide: BUILD_SETTINGS, useValue: environment },
    ...httpProviders,
    provideAppInitializer(() => inject(ApiConfigService).initialize()),
    ...portProviders,
    ...viewTableProviders,
    ...shellBindings,
    ...provideWorkspaceData(),
    ...provideProjectRunner(),
    // Tunnels and tests on the project cards and details dialog.
    { provide: RUNNER_VIEWS, useExisting: ProjectRunnerService },
    provideAutomationHook(),
  ],
};
