import { DestroyRef, Injectable, inject } from '@angular/core';
import { AuthService } from '../../../core/auth/auth.service';
import { errorText } from '../../../core/native/invoke-native';
import { NativeService } from '../../../core/native/native.service';
import { nodaraShell } from '../../../core/native/nodara-shell';
import { PlatformService } from '../../../core/native/platform.service';
import { ToastService } from '../../../core/toast/toast.service';
import { LayoutService } from '../layout/layout.service';
import { ModalCoordinator } from '../layout/modal-coordinator';
import { DEEP_LINK_TARGETS, LinkedProject } from './deep-link-targets';
import { linksInPayload, loggableLink, normalizeLink, parseLink } from './deep-link-parse';

export const DUPLICATE_WINDOW_MS = 2500;
const TAG = '[DeepLinkService]';

/** Handles "nodara:" links from the start-up list, the plug-in and second launches. */
@Injectable({ providedIn: 'root' })
export class DeepLinkService {
  private readonly auth = inject(AuthService);
  private readonly layout = inject(LayoutService);
  private readonly modals = inject(ModalCoordinator);
  private readonly toasts = inject(ToastService);
  private readonly native = inject(NativeService);
  private readonly platform = inject(PlatformService);
  private readonly targets = inject(DEEP_LINK_TARGETS);
  private readonly lastHandled = new Map<string, number>();
  private readonly unlisten: (() => void)[] = [];
  private started = false;
  /** Clock for the duplicate window; replaced in tests. */
  now: () => number = () => Date.now();

  constructor() {
    inject(DestroyRef).onDestroy(() => this.unlisten.forEach((u) => u()));
    this.init();
  }

  init(): void {
    if (this.started) return;
    this.started = true;
    this.takePageToken();
    const shell = nodaraShell();
    if (!shell) return;
    const onPayload = (payload: unknown) => void this.handlePayload(payload);
    this.unlisten.push(shell.listen('deep-link://new-url', onPayload));
    this.unlisten.push(shell.listen('single-instance-args', onPayload));
    shell
      .plugin('deep-link', 'get_current')
      .then(onPayload)
      .catch((e) => console.error(`${TAG} Failed to read start-up links`, errorText(e)));
  }

  async handlePayload(payload: unknown): Promise<void> {
    for (const link of linksInPayload(payload)) await this.handleDeepLink(link);
  }

  /** Never throws: a bad link is logged and dropped. */
  async handleDeepLink(url: string): Promise<void> {
    let link = url;
    try {
      link = normalizeLink(url);
      const at = this.now();
      const last = this.lastHandled.get(link);
      if (last !== undefined && at - last < DUPLICATE_WINDOW_MS) {
        console.info(`${TAG} Suppressed duplicate deep-link within 2500ms:`, loggableLink(link));
        return;
      }
      this.lastHandled.set(link, at);
      for (const [k, t] of this.lastHandled)
        if (at - t >= DUPLICATE_WINDOW_MS) this.lastHandled.delete(k);
      const { action, params } = parseLink(link);
      console.info(`${TAG} Handling`, loggableLink(link));
      await this.dispatch(action, params);
    } catch (e) {
      console.error(`${TAG} Failed to handle deep-link`, loggableLink(link), errorText(e));
    }
  }

  private async dispatch(action: string, params: URLSearchParams): Promise<void> {
    switch (action) {
      case 'auth/callback':
        return this.signIn(params.get('token'));
      case 'api-client/import':
        this.layout.setActiveView('api-client');
        this.targets.importCurl?.(params.get('curl') ?? '');
        this.toasts.showSuccess('cURL Imported', 'Request populated from Nodara Companion.');
        return;
      case 'clone':
        return this.clone(params);
      case 'open':
        return this.reveal(params.get('project'));
      case 'open-ide':
        return this.openIde(params.get('project'), params.get('ide') || 'vscode');
      case 'run':
        return this.run(params.get('project'));
      case 'stop':
        return this.stop(params.get('project'));
      case 'docker':
      case 'docker/action':
        this.layout.setActiveView('docker');
        this.toasts.showInfo('Docker Dashboard', 'Navigated to Docker Dashboard');
        return;
      default:
        console.warn(`${TAG} Unrecognized custom scheme action:`, action);
    }
  }

  /** Completes only a browser sign-in this app started and is still waiting for. */
  private async signIn(token: string | null): Promise<void> {
    if (!token) return;
    const done = await this.auth.completeDeepLinkSignIn(token);
    if (!done) console.warn(`${TAG} Sign-in link ignored: no sign-in is pending`);
  }

  /** The web deployment receives its login redirect as ?token= or #token=. */
  private takePageToken(): void {
    if (typeof window === 'undefined' || this.platform.isDesktopShell()) return;
    const url = new URL(window.location.href);
    const hash = new URLSearchParams(url.hash.replace(/^#/, ''));
    const token = url.searchParams.get('token') || hash.get('token');
    if (!token) return;
    url.searchParams.delete('token');
    hash.delete('token');
    const rest = hash.toString();
    url.hash = rest ? `#${rest}` : '';
    // The token must not stay in the address bar or in the history entry.
    window.history.replaceState(window.history.state, '', url.pathname + url.search + url.hash);
    this.auth
      .handleOAuthCallback(token)
      .catch((e) => console.error(`${TAG} Sign-in from the page address failed`, errorText(e)));
  }

  private findProject(ref: string | null): LinkedProject | null {
    if (!ref) return null;
    const all = this.targets.projects?.() ?? [];
    const lower = ref.toLowerCase();
    return all.find((p) => p.id === ref) ?? all.find((p) => p.name.toLowerCase() === lower) ?? null;
  }

  private notFound(ref: string | null): void {
    console.warn(`${TAG} No project for deep-link:`, ref);
    this.toasts.showError('Project Not Found', `No project "${ref ?? ''}" was found.`);
  }

  private clone(params: URLSearchParams): void {
    const url = params.get('url');
    if (!url) {
      this.toasts.showError('Clone Failed', 'No repository URL was provided.');
      return;
    }
    const workspace = params.get('workspace');
    if (workspace && this.targets.workspaceExists?.(workspace))
      this.targets.setActiveWorkspace?.(workspace);
    const existing = (this.targets.projects?.() ?? []).find(
      (p) => !!p.repoUrl && p.repoUrl.toLowerCase() === url.toLowerCase(),
    );
    this.layout.setActiveView('workspaces');
    if (existing) {
      this.toasts.showInfo('Project Exists', `"${existing.name}" is already in your workspace.`);
      return;
    }
    const name = params.get('name') || undefined;
    this.modals.openNewProjectWithGit({ repoUrl: url, name });
    this.toasts.showInfo('Clone Repository', `Configuring clone for ${name || url}`);
  }

  private reveal(ref: string | null): void {
    const project = this.findProject(ref);
    this.layout.setActiveView('workspaces');
    if (!project) return this.notFound(ref);
    if (project.workspaceId) this.targets.setActiveWorkspace?.(project.workspaceId);
    this.toasts.showInfo('Project Revealed', `Switched to ${project.name}`);
  }

  private async openIde(ref: string | null, ide: string): Promise<void> {
    const project = this.findProject(ref);
    if (!project?.path) return this.notFound(ref);
    await this.native.openInIde(project.path, ide);
    this.toasts.showSuccess('IDE Opened', `Opening ${project.name} in ${ide}`);
  }

  private async run(ref: string | null): Promise<void> {
    const project = this.findProject(ref);
    if (!project || !this.targets.runProject) return this.notFound(ref);
    await this.targets.runProject(project);
    this.toasts.showSuccess('Project Started', `Started ${project.name}`);
  }

  private async stop(ref: string | null): Promise<void> {
    const project = this.findProject(ref);
    if (!project || !this.targets.stopProject) return this.notFound(ref);
    await this.targets.stopProject(project);
    this.toasts.showInfo('Project Stopped', `Stopped ${project.name}`);
  }
}
