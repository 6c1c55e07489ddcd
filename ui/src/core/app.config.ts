import {
  HTTP_INTERCEPTORS,
  provideHttpClient,
  withFetch,
  withInterceptorsFromDi,
} from '@angular/common/http';
import {
  ApplicationConfig,
  inject,
  provideAppInitializer,
  provideBrowserGlobalErrorListeners,
} from '@angular/core';
import { BUILD_SETTINGS } from '../environments/build-settings';
import { environment } from '../environments/environment';
import { ApiConfigService } from './api/api-config.service';
import { AuthInterceptor } from './http/auth.interceptor';
import { RetryInterceptor } from './http/retry.interceptor';

/** Interceptors run in this order: auth outermost, retry innermost. */
export const httpProviders = [
  provideHttpClient(withInterceptorsFromDi(), withFetch()),
  { provide: HTTP_INTERCEPTORS, useClass: AuthInterceptor, multi: true },
  { provide: HTTP_INTERCEPTORS, useClass: RetryInterceptor, multi: true },
];

export const appConfig: ApplicationConfig = {
  providers: [
    provideBrowserGlobalErrorListeners(),
    { provide: BUILD_SETTINGS, useValue: environment },
    ...httpProviders,
    provideAppInitializer(() => inject(ApiConfigService).initialize()),
  ],
};
