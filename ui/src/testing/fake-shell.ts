import { NodaraShell } from '../core/native/nodara-shell';

/** An in-memory desktop shell: store and credential plug-ins, spawn events, recorded calls. */
export interface FakeShell extends NodaraShell {
  stores: Map<string, Map<string, unknown>>;
  credentials: Map<string, string>;
  calls: { name: string; operation: string; args: Record<string, unknown> }[];
  emit(event: string, payload: unknown): void;
  /** Per "plugin.operation" overrides. */
  handlers: Record<string, (args: Record<string, unknown>) => unknown>;
}

export function installFakeShell(): FakeShell {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const stores = new Map<string, Map<string, unknown>>();
  const credentials = new Map<string, string>();
  const calls: FakeShell['calls'] = [];
  const handlers: FakeShell['handlers'] = {};
  const storeOf = (args: Record<string, unknown>) => {
    const name = String(args['store']);
    if (!stores.has(name)) stores.set(name, new Map());
    return stores.get(name)!;
  };

  const shell: FakeShell = {
    stores,
    credentials,
    calls,
    handlers,
    os: {
      type: 'linux',
      platform: 'linux',
      family: 'unix',
      version: '12',
      arch: 'x86_64',
      exe_extension: '',
      eol: '\n',
    },
    invoke: async () => null,
    async plugin(name, operation, args = {}) {
      calls.push({ name, operation, args });
      const custom = handlers[`${name}.${operation}`];
      if (custom) return custom(args);
      if (name === 'store') {
        const store = storeOf(args);
        const key = String(args['key']);
        switch (operation) {
          case 'load':
            return true;
          case 'get':
            return store.has(key) ? store.get(key) : null;
          case 'set':
            store.set(key, args['value']);
            return null;
          case 'delete':
            return store.delete(key);
          case 'clear':
            store.clear();
            return null;
          default:
            return null;
        }
      }
      if (name === 'credentials') {
        const key = String(args['name']);
        if (operation === 'get') return credentials.get(key) ?? null;
        if (operation === 'set') credentials.set(key, String(args['value']));
        if (operation === 'delete') credentials.delete(key);
        return null;
      }
      throw new Error(`not allowed: ${name}.${operation}`);
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
    emit(event, payload) {
      listeners.get(event)?.forEach((h) => h(payload));
    },
  };
  window.__NODARA_SHELL__ = shell;
  return shell;
}

export function removeFakeShell(): void {
  delete window.__NODARA_SHELL__;
}
