/**
 * The calls of a console spy whose first argument mentions `source` ("SyncService"). The unit
 * tests share one page, so another file's store may still be finishing a write, and logging about
 * it, while a test watches the console: a test asserts on what the part it drives logged.
 */
export function callsFrom(spy: { mock: { calls: unknown[][] } }, source: string): unknown[][] {
  return spy.mock.calls.filter(([first]) => typeof first === 'string' && first.includes(source));
}
