import { HttpRequest } from '@angular/common/http';
import { HttpTestingController } from '@angular/common/http/testing';

export interface FakeReply {
  status?: number;
  body?: unknown;
}

export interface SeenRequest {
  method: string;
  path: string;
  body: unknown;
}

/** Answers a request; undefined means 200 with an empty body. Status 0 is a lost connection. */
export type FakeRoute = (req: SeenRequest) => FakeReply | undefined;

const yieldTurn = () => new Promise<void>((r) => setTimeout(r, 0));

/** The service as seen through Angular's HttpTestingController: answers by route, records all. */
export class FakeCloud {
  readonly requests: SeenRequest[] = [];

  constructor(
    private readonly backend: HttpTestingController,
    private readonly base: string,
    public route: FakeRoute = () => undefined,
  ) {}

  private answerPending(): number {
    const pending = this.backend.match(() => true);
    for (const test of pending) {
      const req = test.request as HttpRequest<unknown>;
      const seen: SeenRequest = {
        method: req.method,
        path: req.urlWithParams.startsWith(this.base)
          ? req.urlWithParams.slice(this.base.length)
          : req.urlWithParams,
        body: req.body,
      };
      this.requests.push(seen);
      const reply = this.route(seen) ?? {};
      const status = reply.status ?? 200;
      if (status === 0) test.error(new ProgressEvent('error'), { status: 0, statusText: '' });
      else if (status >= 400) test.flush(reply.body ?? null, { status, statusText: 'Error' });
      else test.flush(reply.body ?? null, { status, statusText: 'OK' });
    }
    return pending.length;
  }

  /** Answers requests as they come until `work` settles (bounded). */
  async drive<T>(work: Promise<T>, maxTurns = 5000): Promise<T> {
    let done = false;
    const watched = work.finally(() => (done = true));
    watched.catch(() => undefined);
    for (let turn = 0; turn < maxTurns && !done; turn++) {
      this.answerPending();
      await yieldTurn();
    }
    if (!done) throw new Error(`work still running after ${maxTurns} turns; last: ${this.last()}`);
    return watched;
  }

  /** Answers background requests until none arrive for a few turns (bounded). */
  async settle(maxTurns = 500): Promise<void> {
    let quiet = 0;
    for (let turn = 0; turn < maxTurns; turn++) {
      quiet = this.answerPending() ? 0 : quiet + 1;
      if (quiet >= 5) return;
      await yieldTurn();
    }
    throw new Error(`requests kept coming for ${maxTurns} turns; last: ${this.last()}`);
  }

  calls(method?: string): string[] {
    return this.requests
      .filter((r) => !method || r.method === method)
      .map((r) => `${r.method} ${r.path}`);
  }

  bodyOf(method: string, path: string): unknown {
    return this.requests.find((r) => r.method === method && r.path === path)?.body;
  }

  private last(): string {
    const r = this.requests.at(-1);
    return r ? `${r.method} ${r.path}` : 'none';
  }
}
