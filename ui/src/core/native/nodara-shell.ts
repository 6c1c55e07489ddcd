/** The one global the desktop host injects before any page script runs (docs/bridge.md). */
export interface NodaraShellOs {
  type: string;
  platform: string;
  family: string;
  version: string;
  arch: string;
  exe_extension: string;
  eol: string;
}

export interface NodaraShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  plugin(name: string, operation: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  os: NodaraShellOs;
  app?: { name: string; version: string; identifier: string };
  /**
   * Run-time settings of the host: `apiUrl` is a local service the app was started against,
   * `discoveryUrl` a local discovery document that replaces the build's.
   */
  config?: { apiUrl?: string; discoveryUrl?: string };
}

declare global {
  interface Window {
    __NODARA_SHELL__?: NodaraShell;
  }
}

/** The injected bridge, or null in a plain browser. Read on every call: tests install and remove it. */
export function nodaraShell(): NodaraShell | null {
  return (typeof window !== 'undefined' && window.__NODARA_SHELL__) || null;
}
