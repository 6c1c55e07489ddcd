import { ApiResponse } from './api-request.model';

export const RESPONSE_HISTORY_DEPTH = 10;

/**
 * The view's memory of answers: the last response of each request key and a stack of earlier
 * ones (at most ten per key) that "Undo Response" walks back through.
 */
export class ResponseMemory {
  private readonly cache = new Map<string, ApiResponse>();
  private readonly stacks = new Map<string, ApiResponse[]>();

  cached(key: string): ApiResponse | null {
    return this.cache.get(key) ?? null;
  }

  remember(key: string, response: ApiResponse): void {
    this.cache.set(key, response);
  }

  /** Keeps a shown response before it is replaced; the oldest goes beyond ten. */
  push(key: string, response: ApiResponse): void {
    const stack = this.stacks.get(key) ?? [];
    stack.push(response);
    if (stack.length > RESPONSE_HISTORY_DEPTH) stack.shift();
    this.stacks.set(key, stack);
  }

  depth(key: string): number {
    return this.stacks.get(key)?.length ?? 0;
  }

  canUndo(key: string, shown: ApiResponse | null): boolean {
    return this.depth(key) > 0 || (!shown && this.cache.has(key));
  }

  /**
   * The response to show on undo and which toast goes with it: the top of the stack, else the
   * cached one when nothing is shown; null when there is nothing to restore.
   */
  undo(
    key: string,
    shown: ApiResponse | null,
  ): { response: ApiResponse; fromHistory: boolean } | null {
    const stack = this.stacks.get(key);
    if (stack?.length) {
      const response = stack.pop()!;
      this.cache.set(key, response);
      return { response, fromHistory: true };
    }
    const cached = this.cache.get(key);
    if (!shown && cached) return { response: cached, fromHistory: false };
    return null;
  }
}
