import {
  HttpErrorResponse,
  HttpEvent,
  HttpHandler,
  HttpInterceptor,
  HttpRequest,
} from '@angular/common/http';
import { Injectable } from '@angular/core';
import { Observable, retry, throwError, timer } from 'rxjs';

export const RETRY_COUNT = 3;

export function isRetryable(error: unknown): boolean {
  return error instanceof HttpErrorResponse && (error.status === 0 || error.status >= 500);
}

/** Innermost: no connection or a server error is retried after 1, 2 and 4 seconds. */
@Injectable()
export class RetryInterceptor implements HttpInterceptor {
  intercept(req: HttpRequest<unknown>, next: HttpHandler): Observable<HttpEvent<unknown>> {
    return next.handle(req).pipe(
      retry({
        count: RETRY_COUNT,
        delay: (error: unknown, attempt: number) => {
          if (!isRetryable(error)) return throwError(() => error);
          const ms = 1000 * 2 ** (attempt - 1);
          console.warn(`[RetryInterceptor] attempt ${attempt} → retry in ${ms}ms`);
          return timer(ms);
        },
      }),
    );
  }
}
