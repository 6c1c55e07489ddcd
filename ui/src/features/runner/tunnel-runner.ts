import { Injectable, inject, signal } from '@angular/core';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { errorText } from '../../core/native/invoke-native';
import { Project, ProjectLogLine } from '../projects';
import { ProcessExit, ProcessHost } from './process-host';
import { forPlatform, trimFolder } from './runner-commands';
import { stripAnsi } from './terminal-format';
import { ALLOWED_HOST_PATCH } from './allowed-host-patch';
import {
  TunnelProvider,
  loadTunnelProviders,
  matchTunnelUrl,
  TunnelFiles,
  tunnelCommand,
  tunnelFiles,
  tunnelProviderProblem,
} from './tunnel-providers';

/** A provider that is still alive after this long counts as working, URL or not. */
export const TUNNEL_GRACE_MS = 10_000;
/** Stacks whose development server has no allowed-host list to patch. */
const NO_HOST_CHECK = new Set(['dotnet', 'go', 'docker', 'static']);

interface TunnelHooks {
  log(projectId: string, text: string, type: ProjectLogLine['type']): void;
  restartProject(project: Project): Promise<void>;
}

interface LiveTunnel {
  pid: number | null;
  stoppedOnPurpose: boolean;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** Public SSH reverse tunnels to a project's local port, one per project and one overall. */
@Injectable({ providedIn: 'root' })
export class TunnelRunner {
  private readonly host = inject(ProcessHost);
  private readonly dialogs = inject(DialogBridge);
  private hooks: TunnelHooks | null = null;
  private readonly live = new Map<string, LiveTunnel>();

  private readonly active = signal<ReadonlySet<string>>(new Set());
  readonly activeTunnels = this.active.asReadonly();
  private readonly urls = signal<Readonly<Record<string, string>>>({});
  readonly tunnelUrls = this.urls.asReadonly();

  attach(hooks: TunnelHooks): void {
    this.hooks = hooks;
  }

  private log(id: string, text: string, type: ProjectLogLine['type']): void {
    this.hooks?.log(id, text, type);
  }

  async exposePort(project: Project, port: number | string): Promise<void> {
    const id = project.id;
    if (this.live.has(id)) {
      this.log(id, '[nodara] 🔌 Tunnel is already running.', 'info');
      return;
    }
    const localPort = Number(port);
    if (!Number.isInteger(localPort) || localPort < 1 || localPort > 65535) {
      this.log(id, `[nodara] ✖ Not a local port: ${port}`, 'error');
      return;
    }
    if (this.live.size > 0) {
      const replace = await this.dialogs.confirm(
        'The free tier only supports one active tunnel at a time.\n\n' +
          'You already have another tunnel open. Do you want to close it and start this new one?',
      );
      if (!replace) {
        this.log(id, '[nodara] 🚫 Tunnel creation cancelled by user.', 'info');
        return;
      }
      await Promise.all([...this.live.keys()].map((other) => this.stopTunnel(other)));
    }
    const slot: LiveTunnel = { pid: null, stoppedOnPurpose: false };
    this.live.set(id, slot);
    this.setActive(id, true);
    this.log(id, `[nodara] 🌐 Starting public tunnel on port ${localPort}...`, 'info');
    const key = await this.host
      .invoke<{ key_path?: unknown }>('ensure_ssh_key')
      .catch(() => undefined);
    const files = tunnelFiles(key?.key_path);

    for (const provider of loadTunnelProviders(storage())) {
      if (slot.stoppedOnPurpose) return;
      const name = typeof provider.name === 'string' && provider.name ? provider.name : 'Tunnel';
      this.log(id, `[nodara] 💡 Trying ${name}...`, 'info');
      const problem = tunnelProviderProblem(provider);
      if (problem) {
        this.log(id, `[nodara] ⚠️ ${name} is not usable: ${problem}.`, 'error');
      } else if (await this.tryProvider(project, provider, localPort, files, slot)) {
        return;
      }
      if (slot.stoppedOnPurpose) return;
      this.log(id, `[nodara] ⚠️ ${name} failed. Trying next provider...`, 'info');
    }
    if (this.live.get(id) === slot) this.forget(id);
    this.log(id, '[nodara] ✖ All tunnel providers failed. Check your network connection.', 'error');
  }

  /** True when the provider's ssh is still alive after the grace time (or found its URL). */
  private async tryProvider(
    project: Project,
    provider: TunnelProvider,
    localPort: number,
    files: TunnelFiles | null,
    slot: LiveTunnel,
  ): Promise<boolean> {
    const id = project.id;
    let output = '';
    let url: string | null = null;
    let announce!: (found: 'url') => void;
    const urlFound = new Promise<'url'>((r) => (announce = r));
    const onOutput = (kind: 'stdout' | 'stderr', line: string) => {
      if (url === null || kind === 'stderr') this.log(id, line, kind);
      if (url !== null) return;
      output = (output + stripAnsi(line) + '\n').slice(-20_000);
      url = matchTunnelUrl(provider, output);
      if (url !== null) {
        this.urls.update((u) => ({ ...u, [id]: url! }));
        this.log(id, `[tunnel] ✔ Tunnel established via ${provider.name}: ${url}`, 'success');
        announce('url');
        if (project.path && !NO_HOST_CHECK.has(project.stack)) {
          void this.allowHost(project, new URL(url).hostname);
        }
      }
    };
    let child;
    try {
      child = await this.host.spawn(
        { ...forPlatform(tunnelCommand(provider, localPort, files), this.host.isWindows()) },
        onOutput,
      );
    } catch (e) {
      this.log(id, `[nodara] ✖ ${errorText(e)}`, 'error');
      return false;
    }
    slot.pid = child.pid;
    if (slot.stoppedOnPurpose) {
      void this.host.killTree(child.pid);
      return true;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const grace = new Promise<'alive'>(
      (r) => (timer = setTimeout(() => r('alive'), TUNNEL_GRACE_MS)),
    );
    // Working once its address is known, or while it is still alive after the grace time.
    const first = await Promise.race([grace, urlFound, child.exited]);
    clearTimeout(timer);
    if (first !== 'alive' && first !== 'url' && url === null) {
      slot.pid = null;
      return false;
    }
    // Working: watch it until it ends.
    void child.exited.then((exit) => this.onTunnelExit(id, slot, exit));
    return true;
  }

  private onTunnelExit(id: string, slot: LiveTunnel, exit: ProcessExit): void {
    if (this.live.get(id) === slot) this.forget(id);
    if (slot.stoppedOnPurpose) return;
    if (exit.code !== 0) {
      const code = exit.code === null ? 'unknown' : String(exit.code);
      this.log(id, `[nodara] ✖ Tunnel exited with code ${code}.`, 'error');
    } else {
      this.log(id, '[nodara] ■ Tunnel closed.', 'info');
    }
  }

  async stopTunnel(projectId: string): Promise<void> {
    const slot = this.live.get(projectId);
    if (!slot) return;
    slot.stoppedOnPurpose = true;
    this.forget(projectId);
    if (slot.pid !== null) await this.host.killTree(slot.pid);
    this.log(projectId, '[nodara] ■ Tunnel stopped by user.', 'info');
  }

  private forget(id: string): void {
    this.live.delete(id);
    this.setActive(id, false);
    this.urls.update((u) => {
      if (!(id in u)) return u;
      const next = { ...u };
      delete next[id];
      return next;
    });
  }

  private setActive(id: string, on: boolean): void {
    this.active.update((s) => {
      const next = new Set(s);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }

  /**
   * Tells the project's development server (Angular or Vite) to accept the tunnel's host name,
   * then restarts the project so that it takes effect.
   */
  private async allowHost(project: Project, host: string): Promise<void> {
    const id = project.id;
    this.log(id, `[nodara] 🔧 Auto-configuring dev server to allow "${host}"...`, 'info');
    try {
      const result = await this.host.execute({
        ...forPlatform(
          { program: 'node', args: ['-e', ALLOWED_HOST_PATCH, trimFolder(project.path), host] },
          this.host.isWindows(),
        ),
      });
      if (result.code !== 0) throw result.stderr.trim() || `node exited with code ${result.code}`;
      if (!result.stdout.includes('PATCHED')) {
        this.log(
          id,
          '[nodara] ⚠️ No supported dev server config (angular.json / vite) found to patch.',
          'info',
        );
        return;
      }
      this.log(id, '[nodara] ✔ Dev server config updated. Restarting to apply...', 'success');
      await this.hooks?.restartProject(project);
    } catch (e) {
      this.log(id, `[nodara] ⚠️ Could not auto-configure allowedHosts: ${errorText(e)}`, 'error');
    }
  }
}
