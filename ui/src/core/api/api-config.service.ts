import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { errorText } from '../native/invoke-native';
import { NativeService } from '../native/native.service';
import { PlatformService } from '../native/platform.service';
import { StorageBridge } from '../storage/storage-bridge';
import {
  DiscoveryDocument,
  EndpointRule,
  buildEndpoints,
  endpointsFromDiscovery,
  isAcceptableEndpoint,
  loopbackDiscoveryUrl,
  loopbackOverride,
  loopbackRule,
  parseDiscovery,
  productRule,
  trimTrailingSlashes,
} from './endpoint-rules';
import { RawGet, checkHealth } from './health-check';
import { unauthenticatedGet } from './native-http';

export type ConnectionStatus = 'connected' | 'degraded' | 'offline';

export const API_CONFIG_STORE = 'nodara_api_config.bin';
const DISCOVERY_TIMEOUT_MS = 5000;
const FAILOVER_WAIT_STEP_MS = 100;
const FAILOVER_WAIT_LIMIT_MS = 15000;
const BROWSER_OFFLINE_MS = 20000;
/** How often a run that landed on a fallback looks again for the primary. */
export const DEGRADED_RECHECK_MS = 300000;

/** Where the service is: configured endpoints, discovery, health checks and failover. */
@Injectable({ providedIn: 'root' })
export class ApiConfigService {
  private readonly settings = inject(BUILD_SETTINGS);
  private readonly platform = inject(PlatformService);
  private readonly native = inject(NativeService);
  private readonly cache = inject(StorageBridge).open(API_CONFIG_STORE);
  /** Replaceable transport for the discovery document and health checks. */
  rawGet: RawGet = unauthenticatedGet;

  /** A plain browser talks to the origin that served the page (the deployment proxies /api/). */
  private readonly inPlainBrowser =
    !this.platform.isDesktopShell() &&
    !this.platform.isNativeMobile() &&
    typeof window !== 'undefined' &&
    /^https?:$/.test(window.location.protocol);

  /**
   * A local service the desktop host was started against (`--api-url`, NODARA_API_URL): then it is
   * the only endpoint — no cache, no discovery — and the product endpoint rule does not apply.
   */
  private readonly localOverride = this.readLocalOverride();

  /**
   * A local discovery document the desktop host was started with (`--discovery-url`,
   * NODARA_DISCOVERY_URL): it replaces the build's, may only name services on this machine, and
   * neither it nor the endpoint it leads to is cached.
   */
  private readonly localDiscovery = this.localOverride ? null : this.readLocalDiscovery();
  private readonly acceptEndpoint: EndpointRule = this.localDiscovery
    ? loopbackRule
    : productRule(this.settings);

  private readonly primary = signal(
    this.localOverride ??
      (this.inPlainBrowser ? window.location.origin : trimTrailingSlashes(this.settings.apiUrl)),
  );
  private endpoints: string[] = this.localOverride
    ? [this.localOverride]
    : this.localDiscovery
      ? []
      : this.inPlainBrowser
        ? [window.location.origin]
        : buildEndpoints(this.settings);
  private failoverRunning = false;
  /** The start-up health check (and failover): a discovery document waits for its verdict. */
  private startupCheck: Promise<void> = Promise.resolve();
  private degradedTimer: ReturnType<typeof setInterval> | null = null;

  readonly activeApiUrl = signal(this.primary());
  readonly connectionStatus = signal<ConnectionStatus>('connected');
  readonly initialized = signal(false);
  readonly isUsingFallback = computed(() => this.activeApiUrl() !== this.primary());

  constructor() {
    inject(DestroyRef).onDestroy(() => {
      if (this.degradedTimer) clearInterval(this.degradedTimer);
    });
  }

  /** Every base URL the interface may send its own API calls to. */
  knownBases(): string[] {
    const bases = [
      this.activeApiUrl(),
      trimTrailingSlashes(this.settings.apiUrl),
      ...this.endpoints,
    ];
    return [...new Set(bases)];
  }

  endpointList(): readonly string[] {
    return this.endpoints;
  }

  /**
   * Resolves once the start-up endpoint is known. Inside the desktop shell the health check of
   * that endpoint (and a failover if it is down) and the discovery fetch go on in the background,
   * so the first view never waits on the network.
   */
  async initialize(): Promise<void> {
    if (this.platform.isNativeMobile() || !this.platform.isDesktopShell()) {
      this.connectionStatus.set('connected');
      this.initialized.set(true);
      return;
    }
    if (this.localOverride) {
      console.info(`[ApiConfig] Using the local service ${this.localOverride}`);
      this.startupCheck = this.verifyStartupEndpoint();
      return;
    }
    if (this.localDiscovery) {
      await this.startFromLocalDiscovery(this.localDiscovery);
      return;
    }
    try {
      await this.loadCache();
    } catch (e) {
      console.error('[ApiConfig] Initialization error:', errorText(e));
    }
    this.startupCheck = this.verifyStartupEndpoint();
    void this.fetchDiscovery();
  }

  /**
   * Waits for the local document (it is on this machine), so nothing is sent to the build's
   * endpoints first; when it names no usable service the app stays offline rather than falling
   * back to a remote host.
   */
  private async startFromLocalDiscovery(url: string): Promise<void> {
    console.info(`[ApiConfig] Using the local discovery document ${url}`);
    await this.fetchDiscovery();
    if (!this.endpoints.length) {
      console.error('[ApiConfig] The local discovery document named no service on this machine');
      this.setStatus('offline');
      this.initialized.set(true);
      return;
    }
    this.activeApiUrl.set(this.primary());
    this.startupCheck = this.verifyStartupEndpoint();
  }

  private readLocalDiscovery(): string | null {
    if (!this.platform.isDesktopShell()) return null;
    const raw = this.native.host()?.config?.discoveryUrl;
    if (raw === undefined) return null;
    const url = loopbackDiscoveryUrl(raw);
    if (!url) console.error('[ApiConfig] Ignoring a discovery address that is not loopback:', raw);
    return url;
  }

  private readLocalOverride(): string | null {
    if (!this.platform.isDesktopShell()) return null;
    const raw = this.native.host()?.config?.apiUrl;
    if (raw === undefined) return null;
    const base = loopbackOverride(raw);
    if (!base) console.error('[ApiConfig] Ignoring a local API address that is not loopback:', raw);
    return base;
  }

  private async loadCache(): Promise<void> {
    // Both reads at once: the first view waits for them.
    const [doc, cachedActive] = await Promise.all([
      this.cache.get<unknown>('api_config'),
      this.cache.get<string>('api_active_endpoint'),
    ]);
    const cachedDoc = parseDiscovery(doc, this.acceptEndpoint);
    if (cachedDoc) this.applyDocument(cachedDoc);
    if (typeof cachedActive === 'string') {
      const clean = trimTrailingSlashes(cachedActive);
      if (isAcceptableEndpoint(clean, this.settings)) this.activeApiUrl.set(clean);
      else console.warn('[ApiConfig] Ignoring cached endpoint outside the allowed domain');
    }
  }

  private async verifyStartupEndpoint(): Promise<void> {
    try {
      if (await this.health(this.activeApiUrl())) {
        this.setStatus(this.isUsingFallback() ? 'degraded' : 'connected');
        // A cached fallback from an earlier run: the primary may well be back.
        if (this.isUsingFallback()) await this.recheckEndpoints();
      } else {
        console.warn('[ApiConfig] Cached endpoint unhealthy, attempting failover...');
        await this.failover();
      }
    } catch (e) {
      console.error('[ApiConfig] Initialization error:', errorText(e));
    } finally {
      this.initialized.set(true);
    }
  }

  async fetchDiscovery(): Promise<void> {
    try {
      const res = await this.rawGet(
        `${this.localDiscovery ?? this.settings.discoveryUrl}?_=${Date.now()}`,
        DISCOVERY_TIMEOUT_MS,
      );
      if (!res.ok) {
        console.warn(`[ApiConfig] Discovery fetch failed: HTTP ${res.status}`);
        return;
      }
      const raw = JSON.parse(res.text) as unknown;
      const doc = parseDiscovery(raw, this.acceptEndpoint);
      if (!doc) {
        console.warn('[ApiConfig] Discovery response malformed:', raw);
        return;
      }
      this.applyDocument(doc);
      if (!this.localDiscovery) {
        await this.cache.set('api_config', doc);
        await this.cache.save();
      }
      console.info(
        `[ApiConfig] Discovery applied: primary ${this.primary()}, ${this.endpoints.length - 1} fallbacks`,
      );
      // Judged only once the start-up check has spoken: before it, "connected" is just the
      // initial value and a run that started on a fallback would otherwise stay there.
      await this.startupCheck;
      if (this.connectionStatus() !== 'connected') await this.recheckEndpoints();
    } catch (e) {
      console.warn('[ApiConfig] Discovery fetch error (non-fatal):', errorText(e));
    }
  }

  applyDocument(doc: DiscoveryDocument): void {
    const list = endpointsFromDiscovery(
      doc,
      this.acceptEndpoint,
      this.localDiscovery ? [] : this.settings.apiFallbacks,
    );
    if (!list.length) return;
    this.primary.set(list[0]);
    this.endpoints = list;
  }

  /** Moves to the first other healthy endpoint; only one runs at a time, others wait for it. */
  async failover(): Promise<boolean> {
    if (!this.platform.isDesktopShell()) {
      this.connectionStatus.set('offline');
      setTimeout(() => {
        if (this.connectionStatus() === 'offline') this.connectionStatus.set('connected');
      }, BROWSER_OFFLINE_MS);
      return false;
    }
    if (this.failoverRunning) return this.waitForFailover();

    this.failoverRunning = true;
    try {
      const old = this.activeApiUrl();
      for (const endpoint of this.endpoints) {
        if (endpoint === old) continue;
        if (await this.health(endpoint)) {
          await this.activate(endpoint);
          console.info(`[ApiConfig] Failover successful: ${old} → ${endpoint}`);
          return true;
        }
      }
      console.error('[ApiConfig] All endpoints unreachable — going offline');
      this.setStatus('offline');
      return false;
    } finally {
      this.failoverRunning = false;
    }
  }

  private async waitForFailover(): Promise<boolean> {
    for (let waited = 0; waited < FAILOVER_WAIT_LIMIT_MS; waited += FAILOVER_WAIT_STEP_MS) {
      await new Promise((r) => setTimeout(r, FAILOVER_WAIT_STEP_MS));
      if (!this.failoverRunning) return this.connectionStatus() !== 'offline';
    }
    return false;
  }

  async recheckEndpoints(): Promise<void> {
    for (const endpoint of this.endpoints) {
      if (await this.health(endpoint)) {
        await this.activate(endpoint);
        return;
      }
    }
    this.setStatus('offline');
  }

  private async activate(endpoint: string): Promise<void> {
    this.activeApiUrl.set(endpoint);
    this.setStatus(endpoint === this.primary() ? 'connected' : 'degraded');
    // A local address must not outlive the run that named it.
    if (this.localOverride || this.localDiscovery) return;
    try {
      await this.cache.set('api_active_endpoint', endpoint);
      await this.cache.save();
    } catch (e) {
      console.warn('[ApiConfig] Could not store the active endpoint:', errorText(e));
    }
  }

  /**
   * Inside the desktop shell, a degraded run keeps looking for the primary in the background
   * (never while a failover runs); any other status stops looking.
   */
  private setStatus(status: ConnectionStatus): void {
    this.connectionStatus.set(status);
    if (status !== 'degraded') {
      if (this.degradedTimer) clearInterval(this.degradedTimer);
      this.degradedTimer = null;
      return;
    }
    this.degradedTimer ??= setInterval(() => {
      if (!this.failoverRunning && this.connectionStatus() === 'degraded') {
        void this.recheckEndpoints();
      }
    }, DEGRADED_RECHECK_MS);
  }

  private health(base: string): Promise<boolean> {
    return checkHealth(base, this.settings.apiIdentifier, this.rawGet);
  }
}
