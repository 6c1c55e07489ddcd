import {
  HttpErrorResponse,
  HttpEvent,
  HttpHandler,
  HttpInterceptor,
  HttpRequest,
} from '@angular/common/http';
import { Injectable, Injector, inject } from '@angular/core';
import { Observable, catchError, from, switchMap, throwError } from 'rxjs';
import { ApiConfigService } from '../api/api-config.service';
import { AuthService } from '../auth/auth.service';

export function startsFailover(status: number): boolean {
  return status === 0 || status === 408 || status === 429 || status >= 500;
}

/**
 * The part of `url` after a known API base (active, build-time or configured endpoint), when it
 * is an API path; null for anything else. Third-party URLs that merely contain "/api/" are not ours.
 */
export function apiPathOf(url: string, bases: readonly string[]): string | null {
  if (url.startsWith('/api/')) return url;
  for (const base of bases) {
    if (base && url.startsWith(base + '/api/')) return url.slice(base.length);
  }
  return null;
}

/**
 * Outermost: points API calls at the active base, adds the bearer token, logs out on 401 and
 * fails over (replaying once) when the service is unreachable.
 */
@Injectable()
export class AuthInterceptor implements HttpInterceptor {
  private readonly injector = inject(Injector);
  private readonly config = inject(ApiConfigService);

  intercept(req: HttpRequest<unknown>, next: HttpHandler): Observable<HttpEvent<unknown>> {
    const path = apiPathOf(req.url, this.config.knownBases());
    if (path === null) return next.handle(req);
    // Resolved lazily: AuthService itself depends on the HTTP client.
    const auth = this.injector.get(AuthService);

    return from(auth.getToken()).pipe(
      switchMap((token) => {
        const send = (base: string) => {
          const headers =
            token && !req.headers.has('Authorization')
              ? req.headers.set('Authorization', `Bearer ${token}`)
              : req.headers;
          return next.handle(req.clone({ url: base + path, headers }));
        };
        const loggingOutOn401 = (error: unknown) => {
          if (error instanceof HttpErrorResponse && error.status === 401) void auth.logout();
          return throwError(() => error);
        };
        // A replay is a request like any other: a 401 from it ends the session too.
        const replay = (base: string) => send(base).pipe(catchError(loggingOutOn401));
        const sentTo = this.config.activeApiUrl();
        return send(sentTo).pipe(
          catchError((error: unknown) => {
            if (!(error instanceof HttpErrorResponse)) return throwError(() => error);
            if (error.status === 401) return loggingOutOn401(error);
            if (!startsFailover(error.status)) return throwError(() => error);
            // Another request already moved the active base while this one was out: just replay.
            if (this.config.activeApiUrl() !== sentTo) return replay(this.config.activeApiUrl());
            return from(this.config.failover()).pipe(
              switchMap((moved) =>
                moved ? replay(this.config.activeApiUrl()) : throwError(() => error),
              ),
            );
          }),
        );
      }),
    );
  }
}
