/** Address of an event stream, with the ticket and the last event already received, if any. */
export function streamAddress(
  base: string,
  path: string,
  ticket: string | null,
  lastEventId: string | null,
): string {
  const query: string[] = [];
  if (ticket !== null) query.push(`ticket=${encodeURIComponent(ticket)}`);
  if (lastEventId !== null) query.push(`lastEventId=${encodeURIComponent(lastEventId)}`);
  return query.length ? `${base}${path}?${query.join('&')}` : `${base}${path}`;
}

/** A stream address as it may be logged: the query (which carries the ticket) is left out. */
export function loggableAddress(address: string): string {
  const cut = address.search(/[?#]/);
  return cut < 0 ? address : address.slice(0, cut);
}

export interface StreamHandlers {
  open(): void;
  error(): void;
  /** `name` is "" for an unnamed message. */
  event(name: string, data: string): void;
}

/**
 * One server-sent-events connection with the named events it listens to. It remembers the id of the
 * last event received over all its connections, so that a new connection after a drop can ask the
 * service to resume after it instead of losing what was sent meanwhile.
 */
export class ServerEventStream {
  private source: EventSource | null = null;
  private lastId: string | null = null;

  constructor(private readonly names: readonly string[]) {}

  get lastEventId(): string | null {
    return this.lastId;
  }

  get isOpen(): boolean {
    return this.source !== null;
  }

  /** Opens a connection, closing the previous one first. */
  open(address: string, handlers: StreamHandlers): void {
    this.close();
    const source = new EventSource(address);
    this.source = source;
    const current = () => this.source === source;
    const receive = (name: string) => (e: Event) => {
      if (!current()) return;
      const message = e as MessageEvent;
      if (message.lastEventId) this.lastId = message.lastEventId;
      handlers.event(name, typeof message.data === 'string' ? message.data : '');
    };
    source.onopen = () => {
      if (current()) handlers.open();
    };
    source.onerror = () => {
      if (current()) handlers.error();
    };
    source.onmessage = receive('');
    for (const name of this.names) source.addEventListener(name, receive(name));
  }

  close(): void {
    this.source?.close();
    this.source = null;
  }

  /** Forgets the resume point (another user's stream starts from now). */
  reset(): void {
    this.close();
    this.lastId = null;
  }
}
