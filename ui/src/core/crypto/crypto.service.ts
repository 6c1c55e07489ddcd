import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../api/api-config.service';
import { errorText } from '../native/invoke-native';
import { NativeService } from '../native/native.service';
import { BROWSER_KEY_STORE } from './browser-key-store';
import { importPublicKey, openText, sealText, toBase64 } from './envelope-codec';

export interface KeyPairResult {
  public_key_base64: string;
  is_newly_generated: boolean;
}

/** One envelope of a batch: its text, or why it did not open. */
export type OpenedSecret = { ok: true; value: string } | { ok: false; error: string };

type NativeOpened = { value: string } | { error: string };

export const BROWSER_PUBLIC_KEY = 'nodara_webcrypto_pub_base64';
/** An older build kept the private key as readable JWK text; it is moved out on first use. */
export const LEGACY_PRIVATE_JWK = 'nodara_webcrypto_priv_jwk';

const TAG = '[CryptoService]';
const OAEP = { name: 'RSA-OAEP', hash: 'SHA-256' } as const;

/**
 * The one door to public-key encryption: the device key pair and envelope of the native layer
 * inside the desktop shell, Web Crypto with a key pair of the browser's own otherwise (or when a
 * native command fails). Envelopes of either side open on the other.
 */
@Injectable({ providedIn: 'root' })
export class CryptoService {
  private readonly native = inject(NativeService);
  private readonly http = inject(HttpClient);
  private readonly config = inject(ApiConfigService);
  private readonly keys = inject(BROWSER_KEY_STORE);
  /** The browser's private key once read, so that a failing key storage still serves the session. */
  private privateKey: CryptoKey | null = null;
  private browserPair: Promise<KeyPairResult> | null = null;

  async getOrGenerateKeyPair(): Promise<KeyPairResult> {
    if (this.native.isDesktopShell()) {
      try {
        const result = await this.native.invoke<KeyPairResult>('get_or_generate_keypair');
        if (result?.public_key_base64) return result;
        console.warn(TAG, 'The device key pair came back empty; using the browser key pair');
      } catch (e) {
        console.warn(TAG, 'Device key pair unavailable; using the browser key pair:', errorText(e));
      }
    }
    // One generation at a time: two first calls must not make two key pairs.
    this.browserPair ??= this.browserKeyPair().finally(() => (this.browserPair = null));
    return this.browserPair;
  }

  async encryptSecret(publicKey: string, text: string): Promise<string> {
    if (this.native.isDesktopShell()) {
      try {
        const envelope = await this.native.invoke<string>('encrypt_secret', {
          publicKeyBase64: publicKey,
          secretText: text,
        });
        if (envelope) return envelope;
      } catch (e) {
        console.warn(TAG, 'Native encryption failed; using Web Crypto:', errorText(e));
      }
    }
    let key: CryptoKey;
    try {
      key = await importPublicKey(publicKey);
    } catch (e) {
      throw new Error(`Could not import RSA public key for encryption: ${errorText(e)}`, {
        cause: e,
      });
    }
    return sealText(key, text);
  }

  async decryptSecret(envelope: string): Promise<string> {
    if (this.native.isDesktopShell()) {
      try {
        // An empty text is a valid secret, so any answer of the command is the answer.
        return await this.native.invoke<string>('decrypt_secret', { encryptedBase64: envelope });
      } catch (e) {
        console.warn(TAG, 'Native decryption failed; trying the browser key:', errorText(e));
      }
    }
    const key = await this.browserPrivateKey();
    if (!key) throw new Error('No local private key available for decryption');
    return openText(key, envelope);
  }

  /**
   * Opens many envelopes at once, in order; one that does not open is reported, not thrown. Inside
   * the desktop shell one native call reads the device key once for the whole list (a vault of a
   * thousand records would otherwise make a thousand keyring reads over the bridge); what it cannot
   * open is tried with the browser key, as a single decryption would be.
   */
  async decryptSecrets(envelopes: readonly string[]): Promise<OpenedSecret[]> {
    let results: OpenedSecret[] = envelopes.map(() => ({ ok: false, error: '' }));
    if (this.native.isDesktopShell() && envelopes.length > 0) {
      try {
        const answers = await this.native.invoke<NativeOpened[]>('decrypt_secrets', {
          encryptedBase64List: JSON.stringify(envelopes),
        });
        if (!Array.isArray(answers) || answers.length !== envelopes.length) {
          throw new Error('the answer does not match the envelopes sent');
        }
        results = answers.map((a) =>
          'value' in a ? { ok: true, value: a.value } : { ok: false, error: a.error },
        );
      } catch (e) {
        console.warn(TAG, 'Native decryption failed; trying the browser key:', errorText(e));
        results = envelopes.map(() => ({ ok: false, error: errorText(e) }));
      }
    }
    const left = results.flatMap((r, i) => (r.ok ? [] : [i]));
    if (left.length === 0) return results;
    if (this.native.isDesktopShell()) {
      console.warn(TAG, `${left.length} envelope(s) did not open natively; trying the browser key`);
    }
    const key = await this.browserPrivateKey();
    if (!key) {
      for (const i of left) {
        results[i] = { ok: false, error: 'No local private key available for decryption' };
      }
      return results;
    }
    // Web Crypto queues the work off the page's thread; issuing it all at once keeps it busy.
    await Promise.all(
      left.map(async (i) => {
        try {
          results[i] = { ok: true, value: await openText(key, envelopes[i]) };
        } catch (e) {
          results[i] = { ok: false, error: errorText(e) };
        }
      }),
    );
    return results;
  }

  /** Unreachable service (522, 504, 0) is not an error: the next start publishes again. */
  async publishPublicKey(publicKey: string): Promise<void> {
    try {
      await firstValueFrom(
        this.http.post(`${this.config.activeApiUrl()}/api/user/public-key`, { publicKey }),
      );
    } catch (e) {
      if (e instanceof HttpErrorResponse && [0, 504, 522].includes(e.status)) return;
      console.error('CryptoService Error: Failed to publish public key');
      throw e;
    }
  }

  /** What the frame runs after every sign-in and at start with a session. */
  async publishDeviceKey(): Promise<void> {
    const pair = await this.getOrGenerateKeyPair();
    await this.publishPublicKey(pair.public_key_base64);
  }

  private async browserKeyPair(): Promise<KeyPairResult> {
    const publicKey = readLocal(BROWSER_PUBLIC_KEY);
    if (publicKey && (await this.browserPrivateKey())) {
      return { public_key_base64: publicKey, is_newly_generated: false };
    }
    try {
      const pair = await crypto.subtle.generateKey(
        { ...OAEP, modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]) },
        false,
        ['encrypt', 'decrypt'],
      );
      const text = toBase64(await crypto.subtle.exportKey('spki', pair.publicKey));
      this.privateKey = pair.privateKey;
      await this.keys.save(pair.privateKey);
      localStorage.setItem(BROWSER_PUBLIC_KEY, text);
      return { public_key_base64: text, is_newly_generated: true };
    } catch (e) {
      console.error(TAG, 'Browser key pair generation failed:', errorText(e));
      throw e;
    }
  }

  private async browserPrivateKey(): Promise<CryptoKey | null> {
    if (this.privateKey) return this.privateKey;
    try {
      this.privateKey = await this.keys.load();
    } catch (e) {
      console.warn(TAG, 'Browser key storage unreadable:', errorText(e));
    }
    if (this.privateKey) return this.privateKey;
    const legacy = readLocal(LEGACY_PRIVATE_JWK);
    if (!legacy) return null;
    try {
      const key = await crypto.subtle.importKey('jwk', JSON.parse(legacy), OAEP, false, [
        'decrypt',
      ]);
      this.privateKey = key;
      await this.keys.save(key);
      // Only once the key object is safely stored does the readable text go.
      localStorage.removeItem(LEGACY_PRIVATE_JWK);
      console.info(TAG, 'Moved the browser private key out of local storage');
      return key;
    } catch (e) {
      console.warn(TAG, 'Could not move the older browser private key:', errorText(e));
      return this.privateKey;
    }
  }
}

function readLocal(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}
