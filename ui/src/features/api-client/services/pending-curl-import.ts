import { Injectable, signal } from '@angular/core';

/**
 * The hand-over slot for a cURL command that arrives from outside the API Explorer (the
 * "api-client/import" link). Kept apart from the sending service so the app's start-up code can
 * fill it without loading the API client.
 */
@Injectable({ providedIn: 'root' })
export class PendingCurlImport {
  readonly value = signal<string | null>(null);

  set(text: string): void {
    this.value.set(text);
  }

  clear(): void {
    this.value.set(null);
  }
}
