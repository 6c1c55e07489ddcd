import { Injectable, signal } from '@angular/core';
import { UserScopedState } from '../../workspaces';
import { ApiRequest, MAX_HISTORY_SIZE, cloneRequest } from '../core/api-request.model';

/** The user's recently sent requests on this device, newest first, at most 50. */
@Injectable({ providedIn: 'root' })
export class ApiHistoryStore extends UserScopedState<'all'> {
  protected readonly tag = '[ApiHistoryStore]';
  protected readonly legacyFileName = null;
  protected readonly listKey = 'history';
  protected readonly fileKeys = ['history'] as const;

  readonly history = signal<ApiRequest[]>([]);

  protected fileName(userId: string): string {
    return `nodara_api_history_${userId}.bin`;
  }

  protected resetState(): void {
    this.history.set([]);
  }

  protected applyLoaded(values: Record<string, unknown>): void {
    const list = values['history'];
    this.history.set(Array.isArray(list) ? (list as ApiRequest[]) : []);
  }

  protected entriesFor(): Record<string, unknown> {
    return { history: this.history() };
  }

  /** A copy of the request as sent, under a fresh id; does nothing before the file is read. */
  addHistory(request: ApiRequest): void {
    if (!this.isLoaded()) return;
    const entry = { ...cloneRequest(request), id: crypto.randomUUID() };
    this.history.update((list) => [entry, ...list].slice(0, MAX_HISTORY_SIZE));
    this.persist('all');
  }

  clearHistory(): void {
    if (!this.isLoaded()) return;
    this.history.set([]);
    this.persist('all');
  }
}
