import {
  HTTP_INTERCEPTORS,
  provideHttpClient,
  withFetch,
  withInterceptorsFromDi,
} from '@angular/common/http';
import { AuthInterceptor } from './auth.interceptor';
import { RetryInterceptor } from './retry.interceptor';

/** Interceptors run in this order: auth outermost, retry innermost. */
export const httpProviders = [
  provideHttpClient(withInterceptorsFromDi(), withFetch()),
  { provide: HTTP_INTERCEPTORS, useClass: AuthInterceptor, multi: true },
  { provide: HTTP_INTERCEPTORS, useClass: RetryInterceptor, multi: true },
];
