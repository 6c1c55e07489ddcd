import { Injectable, computed, inject, signal } from '@angular/core';
import { unauthenticatedGet } from '../../core/api/native-http';
import { errorText } from '../../core/native/invoke-native';
import { ProductSite } from './product-site';
import { Release, releaseList } from './release-notes';
import { UNKNOWN_VERSION, seenForm, semverIsNewer as newer } from './version';

const TAG = '[WhatsNewService]';
export const LAST_SEEN_KEY = 'nodara_last_seen_version';
export const SHIPPED_RELEASE_NOTES = 'assets/data/whatsnew.json';
const REMOTE_TIMEOUT_MS = 10000;

/** Release notes: the list, which one is shown, and which versions the user has not seen yet. */
@Injectable({ providedIn: 'root' })
export class WhatsNewService {
  private readonly site = inject(ProductSite);

  readonly releases = signal<Release[]>([]);
  readonly selectedVersion = signal<string | null>(null);
  readonly isOpen = signal(false);
  readonly isLoading = signal(false);
  readonly missedVersions = signal<string[]>([]);
  readonly hasUnseenRelease = signal(false);

  readonly latestRelease = computed<Release | null>(() => this.releases()[0] ?? null);
  readonly activeRelease = computed<Release | null>(() => {
    const selected = this.selectedVersion();
    return this.releases().find((r) => r.version === selected) ?? this.latestRelease();
  });

  private loading: Promise<void> | null = null;

  constructor() {
    void this.loadReleases();
  }

  semverIsNewer(a: string, b: string): boolean {
    return newer(a, b);
  }

  /** Loads the list from the product site, or the copy shipped with the interface. */
  loadReleases(): Promise<void> {
    if (this.loading) return this.loading;
    if (this.releases().length) return Promise.resolve();
    this.isLoading.set(true);
    this.loading = this.load().finally(() => {
      this.loading = null;
      this.isLoading.set(false);
    });
    return this.loading;
  }

  private async load(): Promise<void> {
    try {
      let list: Release[] | null = null;
      try {
        const answer = await unauthenticatedGet(
          `${this.site.releaseNotes()}?_=${Date.now()}`,
          REMOTE_TIMEOUT_MS,
        );
        if (!answer.ok) throw new Error(`HTTP ${answer.status}`);
        list = releaseList(JSON.parse(answer.text));
      } catch (e) {
        console.warn(`${TAG} Remote fetch failed, using local asset fallback:`, errorText(e));
      }
      if (!list) {
        const res = await fetch(SHIPPED_RELEASE_NOTES, { cache: 'no-store' });
        if (!res.ok) throw new Error(`HTTP ${res.status}`);
        list = releaseList(await res.json());
      }
      if (!list) return;
      this.releases.set(list);
      if (this.selectedVersion() === null) this.selectedVersion.set(list[0].version);
    } catch (e) {
      console.error(`${TAG} Failed to load patch notes:`, errorText(e));
    }
  }

  /** Run each time the running version becomes known. */
  async checkOnStartup(version: string): Promise<void> {
    if (!version || version === UNKNOWN_VERSION) return;
    await this.loadReleases();
    const running = seenForm(version);
    const lastSeen = this.readLastSeen();
    if (lastSeen !== null && !newer(running, lastSeen)) return;
    this.missedVersions.set(
      lastSeen === null
        ? []
        : this.releases()
            .map((r) => r.version)
            .filter((v) => newer(v, lastSeen) && !newer(v, running) && v !== running),
    );
    const releases = this.releases();
    this.selectedVersion.set(
      (releases.find((r) => r.version === running) ?? releases[0])?.version ?? null,
    );
    this.hasUnseenRelease.set(true);
  }

  open(version?: string): void {
    if (version) this.selectedVersion.set(version);
    else if (this.selectedVersion() === null)
      this.selectedVersion.set(this.latestRelease()?.version ?? null);
    this.isOpen.set(true);
    void this.loadReleases();
  }

  close(markSeen = true, version?: string): void {
    this.isOpen.set(false);
    if (markSeen) this.markSeen(version);
  }

  markSeen(version?: string): void {
    const seen = version || this.selectedVersion() || this.latestRelease()?.version;
    if (seen) {
      try {
        localStorage.setItem(LAST_SEEN_KEY, seenForm(seen));
      } catch {
        // Storage unavailable: the marker lasts for this run only.
      }
    }
    this.hasUnseenRelease.set(false);
  }

  selectVersion(version: string): void {
    this.selectedVersion.set(version);
  }

  private readLastSeen(): string | null {
    try {
      const value = localStorage.getItem(LAST_SEEN_KEY);
      return value ? value : null;
    } catch {
      return null;
    }
  }
}
