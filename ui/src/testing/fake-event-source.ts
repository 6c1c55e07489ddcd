/**
 * A server-sent-events connection the test drives: it records its address and lets the test open
 * it, fail it and deliver events. Install it with `vi.stubGlobal('EventSource', FakeEventSource)`.
 */
export class FakeEventSource {
  static instances: FakeEventSource[] = [];

  readonly url: string;
  closed = false;
  onopen: ((e: Event) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  onmessage: ((e: MessageEvent) => void) | null = null;
  private readonly listeners = new Map<string, ((e: Event) => void)[]>();

  constructor(url: string | URL) {
    this.url = String(url);
    FakeEventSource.instances.push(this);
  }

  static reset(): void {
    FakeEventSource.instances = [];
  }

  /** The connections not closed yet. */
  static open(): FakeEventSource[] {
    return FakeEventSource.instances.filter((s) => !s.closed);
  }

  static latest(): FakeEventSource {
    const last = FakeEventSource.instances.at(-1);
    if (!last) throw new Error('no event stream was opened');
    return last;
  }

  addEventListener(name: string, handler: (e: Event) => void): void {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), handler]);
  }

  removeEventListener(): void {
    // Nothing in the interface removes listeners; the connection is closed instead.
  }

  close(): void {
    this.closed = true;
  }

  opened(): void {
    this.onopen?.(new Event('open'));
  }

  failed(): void {
    this.onerror?.(new Event('error'));
  }

  /** Delivers an event; an empty name is an unnamed message. */
  send(name: string, data: string, id = ''): void {
    const event = new MessageEvent(name || 'message', { data, lastEventId: id });
    if (!name) this.onmessage?.(event);
    else for (const h of this.listeners.get(name) ?? []) h(event);
  }
}
