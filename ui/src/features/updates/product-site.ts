import { Injectable, inject } from '@angular/core';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { nodaraShell } from '../../core/native/nodara-shell';
import { Channel } from './version';

const VERSION_FILE = '/version.json';
const RELEASE_NOTES_FILE = '/whatsnew.json';

function originOf(url: string): string | null {
  try {
    const parsed = new URL(url);
    return /^https?:$/.test(parsed.protocol) ? parsed.origin : null;
  } catch {
    return null;
  }
}

/**
 * The product web site: version file, release notes, installers and home page. It is the site the
 * discovery document comes from; a desktop host started against a local service or a local
 * discovery document uses that machine's service, which serves the same files, and a page served
 * from the web uses its own origin.
 */
@Injectable({ providedIn: 'root' })
export class ProductSite {
  private readonly settings = inject(BUILD_SETTINGS);

  origin(): string {
    const shell = nodaraShell();
    if (shell) {
      const local = shell.config?.apiUrl ?? shell.config?.discoveryUrl;
      const localOrigin = local ? originOf(local) : null;
      if (localOrigin) return localOrigin;
    } else if (typeof window !== 'undefined' && /^https?:$/.test(window.location.protocol)) {
      return window.location.origin;
    }
    return originOf(this.settings.discoveryUrl) ?? '';
  }

  homePage(): string {
    return `${this.origin()}/`;
  }

  versionFile(): string {
    return this.origin() + VERSION_FILE;
  }

  releaseNotes(): string {
    return this.origin() + RELEASE_NOTES_FILE;
  }

  /** Windows gets the setup programs; Linux the self-contained image the signed update replaces. */
  installer(channel: Channel): string {
    const windows = (nodaraShell()?.os.family ?? 'windows') === 'windows';
    const name = channel === 'beta' ? 'Nodara-Beta-Setup' : 'Nodara-Setup';
    return `${this.origin()}/downloads/${name}${windows ? '.exe' : '.AppImage'}`;
  }
}
