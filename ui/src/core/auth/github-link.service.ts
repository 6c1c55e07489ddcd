import { Injectable, inject } from '@angular/core';
import { ApiConfigService } from '../api/api-config.service';
import { NativeService } from '../native/native.service';
import { AuthService } from './auth.service';

/** Linking a GitHub account to the signed-in user (raw fetch with the bearer token). */
@Injectable({ providedIn: 'root' })
export class GithubLinkService {
  private readonly config = inject(ApiConfigService);
  private readonly auth = inject(AuthService);
  private readonly native = inject(NativeService);

  private async authed(path: string, method: 'GET' | 'POST'): Promise<Response> {
    const token = await this.auth.getToken();
    const headers: Record<string, string> = token ? { Authorization: `Bearer ${token}` } : {};
    const res = await fetch(`${this.config.activeApiUrl()}${path}`, { method, headers });
    if (res.status === 401) void this.auth.logout();
    return res;
  }

  /** Asks the service for the GitHub authorisation page and opens it in the system browser. */
  async linkGithub(): Promise<void> {
    const res = await this.authed('/api/auth/link-github', 'GET');
    const body = (await res.json().catch(() => ({}))) as { url?: string; error?: string };
    if (!res.ok || !body.url) throw new Error(body.error || 'Failed to start GitHub linking');
    // Only a web page may be opened from the answer, never a local path or another scheme.
    if (!/^https?:\/\//i.test(body.url)) throw new Error('Failed to start GitHub linking');
    await this.native.openInBrowser(body.url);
  }

  async unlinkGithub(): Promise<void> {
    const res = await this.authed('/api/auth/unlink-github', 'POST');
    if (!res.ok) {
      const body = (await res.json().catch(() => ({}))) as { error?: string };
      throw new Error(body.error || 'Failed to unlink GitHub');
    }
    const answer = (await res.json().catch(() => ({}))) as { token?: string };
    await this.auth.adoptRenewedToken(answer.token);
    this.auth.unlinkLocalProvider();
  }

  async checkRepoScope(): Promise<boolean> {
    try {
      const res = await this.authed('/api/github/debug-token', 'GET');
      if (!res.ok) return false;
      const body = (await res.json()) as { hasRepoScope?: boolean; apiCallSuccess?: boolean };
      return !!(body.hasRepoScope || body.apiCallSuccess);
    } catch {
      return false;
    }
  }

  initiateOAuth(): void {
    void this.native.openInBrowser(`${this.config.activeApiUrl()}/api/auth/github`);
  }
}
