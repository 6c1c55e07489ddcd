import { DestroyRef, Injectable, computed, effect, inject, signal, untracked } from '@angular/core';
import { Observable, Subject } from 'rxjs';
import { ApiConfigService } from '../../core/api/api-config.service';
import { unauthenticatedGet } from '../../core/api/native-http';
import { AuthService } from '../../core/auth/auth.service';
import { errorText, invokeNative } from '../../core/native/invoke-native';
import { NativeService } from '../../core/native/native.service';
import { nodaraShell } from '../../core/native/nodara-shell';
import { ToastService } from '../../core/toast/toast.service';
import {
  ServerEventStream,
  loggableAddress,
  requestStreamTicket,
  serviceBase,
  streamAddress,
} from '../collaboration';
import { BETA_CHANNEL } from './beta-channel';
import { ProductSite } from './product-site';
import { updateTicketTransport } from './ticket-transport';
import {
  ChatEvent,
  INVITATION_EVENT_NAMES,
  InvitationEventName,
  UPDATE_STREAM_EVENT_NAMES,
  parseAnnouncement,
  parseChatEvent,
  updateReconnectDelay,
} from './update-stream-events';
import {
  BUILD_VERSION,
  Channel,
  UNKNOWN_VERSION,
  channelOf,
  displayVersion,
  isUpgrade,
  parseVersionFile,
} from './version';

const TAG = '[UpdateService]';
export const FALLBACK_POLL_MS = 3_600_000;
const MAX_STREAM_ATTEMPTS = 6;
const VERSION_FILE_TIMEOUT_MS = 15000;

/** What the desktop host tells about this build's updates. */
function hostFacts(): { selfUpdate?: boolean } | undefined {
  return nodaraShell()?.app as { selfUpdate?: boolean } | undefined;
}

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'up-to-date' | 'error';
export type InstallStatus = 'idle' | 'downloading' | 'installing' | 'error';

/**
 * Whether a newer release exists on the user's channel, its installation, and the update
 * service's event stream, whose release, workspace and invitation events it republishes.
 */
@Injectable({ providedIn: 'root' })
export class UpdateService {
  private readonly auth = inject(AuthService);
  private readonly apiConfig = inject(ApiConfigService);
  private readonly site = inject(ProductSite);
  private readonly native = inject(NativeService);
  private readonly toasts = inject(ToastService);
  private readonly beta = inject(BETA_CHANNEL);

  readonly currentVersion = signal(UNKNOWN_VERSION);
  readonly status = signal<UpdateStatus>('idle');
  readonly installStatus = signal<InstallStatus>('idle');
  readonly latestVersion = signal<string | null>(null);
  readonly latestStableVersion = signal<string | null>(null);
  readonly latestBetaVersion = signal<string | null>(null);
  readonly downloadUrl = signal(this.site.installer('stable'));
  /** The banner was dismissed; it stays hidden for the rest of this run. */
  readonly bannerDismissed = signal(false);

  readonly hasUpdate = computed(() => this.status() === 'available');
  /** The outcome of the last finished check. */
  private readonly lastOutcome = signal<UpdateStatus>('idle');
  /**
   * An update to show: one is available, or a re-check is running after one was found (the
   * banner and the offer would otherwise vanish for the length of every check).
   */
  readonly showsUpdate = computed(
    () => this.hasUpdate() || (this.status() === 'checking' && this.lastOutcome() === 'available'),
  );
  readonly isInstalling = computed(() =>
    ['downloading', 'installing'].includes(this.installStatus()),
  );
  readonly displayCurrentVersion = computed(() => displayVersion(this.currentVersion()));
  readonly displayLatestVersion = computed(() => displayVersion(this.latestVersion() ?? ''));
  readonly currentChannel = computed<Channel>(() =>
    channelOf(this.currentVersion(), this.latestStableVersion(), this.latestBetaVersion()),
  );
  /**
   * Whether this build installs updates itself. A Linux build without a publisher key refuses
   * every download, so its updates come from the system's package manager instead.
   */
  readonly installsUpdates = signal(hostFacts()?.selfUpdate !== false);

  private readonly chat = new Subject<ChatEvent>();
  private readonly workspace = new Subject<void>();
  private readonly workspaceDiscord = new Subject<string>();
  private readonly invitations = new Map<InvitationEventName, Subject<unknown>>(
    INVITATION_EVENT_NAMES.map((name) => [name, new Subject<unknown>()]),
  );

  readonly chatEvents$: Observable<ChatEvent> = this.chat.asObservable();
  readonly workspaceEvents$: Observable<void> = this.workspace.asObservable();
  readonly workspaceDiscordEvents$: Observable<string> = this.workspaceDiscord.asObservable();
  readonly invitationReceivedEvents$ = this.invitationStream('workspace_invitation_received');
  readonly invitationAcceptedEvents$ = this.invitationStream('workspace_invitation_accepted');
  readonly invitationCancelledEvents$ = this.invitationStream('workspace_invitation_cancelled');
  readonly invitationsChangedEvents$ = this.invitationStream('workspace_invitations_changed');

  private checking = false;
  /** A check was asked for while one ran: the running one may have read an older file. */
  private checkAgain = false;

  private readonly stream = new ServerEventStream(UPDATE_STREAM_EVENT_NAMES);
  private streamAttempts = 0;
  /** Bumped by every connection and by closing, so an outdated ticket request opens nothing. */
  private connection = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private pollTimer: ReturnType<typeof setInterval> | null = null;

  constructor() {
    const shellVersion = nodaraShell()?.app?.version;
    this.currentVersion.set(shellVersion || BUILD_VERSION);

    effect(() => {
      const user = this.auth.currentUser();
      untracked(() => {
        if (user) {
          void this.connectStream(true);
        } else {
          this.closeStream();
          this.stream.reset();
        }
      });
    });

    inject(DestroyRef).onDestroy(() => this.closeStream());
  }

  private invitationStream(name: InvitationEventName): Observable<unknown> {
    return this.invitations.get(name)!.asObservable();
  }

  async checkForUpdates(): Promise<void> {
    if (!nodaraShell()) {
      this.status.set('up-to-date');
      return;
    }
    if (this.checking) {
      this.checkAgain = true;
      return;
    }
    this.checking = true;
    try {
      do {
        this.checkAgain = false;
        await this.runCheck();
      } while (this.checkAgain);
    } finally {
      this.checking = false;
    }
  }

  private async runCheck(): Promise<void> {
    this.status.set('checking');
    try {
      const answer = await unauthenticatedGet(
        `${this.site.versionFile()}?_=${Date.now()}`,
        VERSION_FILE_TIMEOUT_MS,
      );
      if (!answer.ok) throw new Error(`HTTP ${answer.status}`);
      const file = parseVersionFile(answer.text);
      const onBeta = this.beta.isBetaTester() && file.beta !== null;
      const latest = onBeta ? file.beta! : file.app;
      this.latestStableVersion.set(file.app);
      this.latestBetaVersion.set(file.beta);
      this.latestVersion.set(latest);
      this.downloadUrl.set(this.site.installer(onBeta ? 'beta' : 'stable'));
      this.status.set(isUpgrade(latest, this.currentVersion()) ? 'available' : 'up-to-date');
    } catch (e) {
      console.error(`${TAG} checkForUpdates failed:`, errorText(e));
      this.status.set('error');
    }
    this.lastOutcome.set(this.status());
  }

  /** An update check followed by a fresh connection of the event stream. */
  async checkNow(): Promise<void> {
    const check = this.checkForUpdates();
    if (this.auth.currentUser()) void this.connectStream(true);
    await check;
  }

  checkOnce(): Promise<void> {
    return this.checkNow();
  }

  /** Also serves "Force reinstall": the current channel's installer, newer or not. */
  async installAndRestart(): Promise<void> {
    if (this.isInstalling()) return;
    this.installStatus.set('downloading');
    try {
      // On success the application ends inside this call and it never answers.
      await invokeNative('install_update_silent', { downloadUrl: this.downloadUrl() });
    } catch (e) {
      const reason = errorText(e);
      console.error(`${TAG} installAndRestart failed:`, reason);
      this.installStatus.set('error');
      this.toasts.showError('Update failed', reason);
    }
  }

  openDownloadPage(): Promise<void> {
    return this.native.openUrlInBrowser(this.downloadUrl());
  }

  openWebsite(): Promise<void> {
    return this.native.openUrlInBrowser(this.site.homePage());
  }

  dismissBanner(): void {
    this.bannerDismissed.set(true);
  }

  /**
   * Opens the stream: with a ticket the signed-in user's, otherwise the public release stream.
   * `fresh` starts over (after sign-in or an explicit check); a reconnection keeps the error count
   * and the fallback polling, so its back-off grows and hourly checks go on while the stream is down.
   */
  private async connectStream(fresh: boolean): Promise<void> {
    this.stream.close();
    this.clearReconnect();
    if (fresh) {
      this.streamAttempts = 0;
      this.stopPolling();
    }
    const connection = ++this.connection;
    try {
      const base = serviceBase(this.apiConfig.activeApiUrl());
      const token = await this.auth.getToken();
      if (connection !== this.connection) return;
      let ticket: string | null = null;
      if (token) {
        try {
          ticket = await requestStreamTicket(base, token, updateTicketTransport());
        } catch {
          console.warn(`${TAG} Failed to obtain SSE ticket, falling back to public stream`);
        }
        if (connection !== this.connection) return;
      }
      const path = ticket !== null ? '/api/user/stream' : '/api/updates/stream';
      const address = streamAddress(base, path, ticket, this.stream.lastEventId);
      this.stream.open(address, {
        // The address carries the single-use ticket: only its path is logged.
        open: () => this.streamOpened(loggableAddress(address)),
        error: () => this.streamFailed(),
        event: (name, data) => this.receive(name, data),
      });
    } catch (e) {
      console.error(`${TAG} SSE setup failed:`, errorText(e));
      this.startPolling();
    }
  }

  private streamOpened(address: string): void {
    console.info(`${TAG} SSE connected to ${address}`);
    this.streamAttempts = 0;
    this.clearReconnect();
    this.stopPolling();
  }

  private streamFailed(): void {
    // A stream left open would retry on its own with a ticket that is already spent.
    this.stream.close();
    this.streamAttempts = Math.min(this.streamAttempts + 1, MAX_STREAM_ATTEMPTS);
    const delay = updateReconnectDelay(this.streamAttempts);
    console.warn(
      `${TAG} SSE connection error — scheduling reconnect in ${(delay / 1000).toFixed(1)}s (attempt ${this.streamAttempts}).`,
    );
    this.startPolling();
    this.clearReconnect();
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      if (this.auth.currentUser()) void this.connectStream(false);
    }, delay);
  }

  private closeStream(): void {
    this.connection++;
    this.stream.close();
    this.clearReconnect();
    this.stopPolling();
    this.streamAttempts = 0;
  }

  private clearReconnect(): void {
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private startPolling(): void {
    if (this.pollTimer !== null) return;
    this.pollTimer = setInterval(() => {
      console.info(`${TAG} Fallback poll triggered (1h interval)`);
      void this.checkForUpdates();
    }, FALLBACK_POLL_MS);
  }

  private stopPolling(): void {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }

  private receive(name: string, data: string): void {
    try {
      switch (name) {
        case '':
          this.announced(data);
          return;
        case 'chat':
          this.chat.next(parseChatEvent(data));
          return;
        case 'workspace_updated':
          this.workspace.next();
          return;
        case 'workspace_discord_update': {
          const id = data.trim();
          if (id) this.workspaceDiscord.next(id);
          return;
        }
        default:
          this.invitations.get(name as InvitationEventName)?.next(JSON.parse(data));
      }
    } catch (e) {
      const what = name === '' ? 'message' : name;
      console.warn(`${TAG} SSE ${what} parse error:`, errorText(e));
    }
  }

  private announced(data: string): void {
    const release = parseAnnouncement(data);
    if (!release) return;
    if (release.channel === 'beta' && !this.beta.isBetaTester()) return;
    // An announcement of this version or an older one never leads to an "update" (a downgrade).
    if (!isUpgrade(release.app, this.currentVersion())) return;
    console.info(
      `${TAG} 🔔 SSE push: new ${release.channel || 'stable'} version ${release.app} broadcasted!`,
    );
    void this.checkForUpdates();
  }
}
