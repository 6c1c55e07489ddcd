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
import { provideAutomationHook, provideWorkspaceData } from '../features/projects';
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
    provideAutomationHook(),
  ],
};
