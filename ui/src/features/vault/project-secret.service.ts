import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../../core/api/api-config.service';
import { AuthService } from '../../core/auth/auth.service';
import { CryptoService } from '../../core/crypto/crypto.service';
import { errorText } from '../../core/native/invoke-native';

export interface MemberPublicKey {
  userId: string;
  publicKey?: string | null;
}

export interface ProjectSecret {
  keyName: string;
  encryptedPayload: string;
  createdAt: string | number;
}

export interface DecryptedProjectSecret {
  keyName: string;
  value: string;
}

const TAG = '[ProjectSecretService]';

/**
 * A project's team secrets: one envelope per member, made on this device with each member's
 * public key, so the service only ever holds envelopes.
 */
@Injectable({ providedIn: 'root' })
export class ProjectSecretService {
  private readonly http = inject(HttpClient);
  private readonly config = inject(ApiConfigService);
  private readonly auth = inject(AuthService);
  private readonly crypto = inject(CryptoService);

  private url(projectId: string, tail = ''): string {
    return `${this.config.activeApiUrl()}/api/project/${encodeURIComponent(projectId)}/secrets${tail}`;
  }

  async getMembersPublicKeys(projectId: string): Promise<MemberPublicKey[]> {
    const list = await firstValueFrom(
      this.http.get<MemberPublicKey[] | null>(this.url(projectId, '/members-public-keys')),
    );
    return list ?? [];
  }

  async shareSecret(
    projectId: string,
    keyName: string,
    value: string,
    shareWithTeam = true,
  ): Promise<void> {
    const members = await this.getMembersPublicKeys(projectId);
    const me = this.auth.currentUser()?.id;
    const memberPayloads: Record<string, string> = {};
    for (const member of members) {
      if (!member.publicKey) continue;
      if (!shareWithTeam && member.userId !== me) continue;
      memberPayloads[member.userId] = await this.crypto.encryptSecret(member.publicKey, value);
    }
    if (Object.keys(memberPayloads).length === 0) {
      throw new Error(
        shareWithTeam
          ? 'No members have public keys configured. Cannot share secret.'
          : 'You do not have a public key configured. Cannot save personal secret.',
      );
    }
    await firstValueFrom(this.http.post(this.url(projectId), { keyName, memberPayloads }));
  }

  async getMySecrets(projectId: string): Promise<ProjectSecret[]> {
    return (await firstValueFrom(this.http.get<ProjectSecret[] | null>(this.url(projectId)))) ?? [];
  }

  async getDecryptedSecrets(projectId: string): Promise<DecryptedProjectSecret[]> {
    const secrets = await this.getMySecrets(projectId);
    const opened: DecryptedProjectSecret[] = [];
    for (const secret of secrets) {
      try {
        opened.push({
          keyName: secret.keyName,
          value: await this.crypto.decryptSecret(secret.encryptedPayload),
        });
      } catch (e) {
        console.warn(TAG, `Failed to decrypt secret ${secret.keyName}`, errorText(e));
      }
    }
    return opened;
  }
}

/** The text a failed share shows: the thrown message, the service's error field, or the fallback. */
export function shareErrorText(e: unknown, fallback = 'Failed to save secret.'): string {
  if (e instanceof HttpErrorResponse) {
    const body = e.error as { error?: unknown } | null;
    return typeof body?.error === 'string' && body.error ? body.error : fallback;
  }
  if (e instanceof Error) return e.message || fallback;
  return typeof e === 'string' && e ? e : fallback;
}
