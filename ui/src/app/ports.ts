import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { ENVIRONMENT_INITIALIZER, InjectionToken, Provider, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../core/api/api-config.service';
import { AuthService } from '../core/auth/auth.service';
import { SessionUser } from '../core/auth/session-user';
import { CryptoService } from '../core/crypto/crypto.service';
import { NativeService } from '../core/native/native.service';
import { PlatformService } from '../core/native/platform.service';
import { ToastService } from '../core/toast/toast.service';
import {
  CollabSSE,
  NODARA_COLLAB_API_BASE_URL,
  NODARA_COLLAB_AUTH_TOKEN,
  NODARA_COLLAB_CURRENT_USER,
} from '../features/collaboration';
import { workspaceHooks } from '../features/projects';
import { SHELL_HOOKS } from '../features/shell';
import { updateHooks } from '../features/updates';

/**
 * Named accessors handed to the feature layers, so that they never reach the core services
 * directly. Each is a function or a small object.
 */
export type HttpFetch = (
  url: string,
  init?: { method?: string; body?: unknown; headers?: Record<string, string> },
) => Promise<{ status: number; data: unknown }>;

export interface CryptoProvider {
  getPublicKey(): Promise<string>;
  encrypt(publicKeyBase64: string, secretText: string): Promise<string>;
  decrypt(envelope: string): Promise<string>;
}

export interface CollabCryptoProvider {
  getOrGenerateKeyPair(): Promise<string>;
  publishPublicKey(): Promise<void>;
  encryptSecret(publicKeyBase64: string, secretText: string): Promise<string>;
  decryptSecret(envelope: string): Promise<string>;
}

export interface AsyncKeyStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

export interface ToastPort {
  showSuccess(title: string, message?: string): void;
  showError(title: string, message?: string): void;
  showInfo(title: string, message?: string): void;
}

export interface NavigatorPort {
  openExternalUrl(url: string): Promise<unknown>;
  logout(): Promise<void>;
}

const token = <T>(name: string) => new InjectionToken<T>(name);

export const NODARA_API_BASE_URL = token<() => string>('NODARA_API_BASE_URL');
export const NODARA_AUTH_TOKEN = token<() => Promise<string | null>>('NODARA_AUTH_TOKEN');
export const NODARA_COLLAB_CURRENT_USER_PORT = token<() => SessionUser | null>(
  'NODARA_COLLAB_CURRENT_USER',
);
export const NODARA_OPEN_EXTERNAL = token<(url: string) => Promise<string>>('NODARA_OPEN_EXTERNAL');
export const NODARA_COLLAB_OPEN_EXTERNAL = token<(url: string) => Promise<string>>(
  'NODARA_COLLAB_OPEN_EXTERNAL',
);
export const NODARA_AUTH_SUCCESS_CALLBACK = token<(token: string) => Promise<void>>(
  'NODARA_AUTH_SUCCESS_CALLBACK',
);
export const NODARA_UNLINK_LOCAL_CALLBACK = token<() => void>('NODARA_UNLINK_LOCAL_CALLBACK');
export const NODARA_HTTP_FETCH = token<HttpFetch>('NODARA_HTTP_FETCH');
export const NODARA_CRYPTO_PROVIDER = token<CryptoProvider>('NODARA_CRYPTO_PROVIDER');
export const NODARA_COLLAB_CRYPTO_PROVIDER = token<CollabCryptoProvider>(
  'NODARA_COLLAB_CRYPTO_PROVIDER',
);
export const NODARA_CRYPTO_STORAGE = token<AsyncKeyStorage>('NODARA_CRYPTO_STORAGE');
export const NODARA_COLLAB_TOAST = token<ToastPort>('NODARA_COLLAB_TOAST');
export const NODARA_COLLAB_NAVIGATOR = token<NavigatorPort>('NODARA_COLLAB_NAVIGATOR');
export const NODARA_COLLAB_IS_MOBILE = token<() => boolean>('NODARA_COLLAB_IS_MOBILE');

/** GET, or POST with the parsed JSON body; a failed request answers its status and error body. */
export function httpFetchOver(http: HttpClient): HttpFetch {
  return async (url, init = {}) => {
    const headers = init.headers ?? {};
    try {
      const data =
        (init.method ?? 'GET').toUpperCase() === 'POST'
          ? await firstValueFrom(
              http.post(
                url,
                typeof init.body === 'string' ? JSON.parse(init.body || '{}') : (init.body ?? {}),
                { headers },
              ),
            )
          : await firstValueFrom(http.get(url, { headers }));
      return { status: 200, data };
    } catch (e) {
      const err = e as HttpErrorResponse;
      return { status: err?.status || 500, data: err?.error ?? null };
    }
  };
}

function browserKeyStorage(): AsyncKeyStorage {
  return {
    getItem: async (key) => localStorage.getItem(key),
    setItem: async (key, value) => localStorage.setItem(key, value),
    removeItem: async (key) => localStorage.removeItem(key),
  };
}

/** The crypto ports over `CryptoService`: the device key pair, with the browser's as fallback. */
function deviceCrypto(): CryptoProvider & CollabCryptoProvider {
  const crypto = inject(CryptoService);
  const publicKey = () => crypto.getOrGenerateKeyPair().then((k) => k.public_key_base64);
  const encrypt = (publicKeyBase64: string, secretText: string) =>
    crypto.encryptSecret(publicKeyBase64, secretText);
  const decrypt = (envelope: string) => crypto.decryptSecret(envelope);
  return {
    getPublicKey: publicKey,
    getOrGenerateKeyPair: publicKey,
    publishPublicKey: () => crypto.publishDeviceKey(),
    encrypt,
    encryptSecret: encrypt,
    decrypt,
    decryptSecret: decrypt,
  };
}

export const portProviders: Provider[] = [
  {
    provide: NODARA_API_BASE_URL,
    useFactory: () => {
      const config = inject(ApiConfigService);
      return () => config.activeApiUrl();
    },
  },
  {
    provide: NODARA_AUTH_TOKEN,
    useFactory: () => {
      const auth = inject(AuthService);
      return () => auth.getToken();
    },
  },
  {
    provide: NODARA_COLLAB_CURRENT_USER_PORT,
    useFactory: () => {
      const auth = inject(AuthService);
      return () => auth.currentUser();
    },
  },
  {
    provide: NODARA_OPEN_EXTERNAL,
    useFactory: () => {
      const native = inject(NativeService);
      return (url: string) => native.openInBrowser(url);
    },
  },
  { provide: NODARA_COLLAB_OPEN_EXTERNAL, useExisting: NODARA_OPEN_EXTERNAL },
  {
    provide: NODARA_AUTH_SUCCESS_CALLBACK,
    useFactory: () => {
      const auth = inject(AuthService);
      return (t: string) => auth.handleOAuthCallback(t);
    },
  },
  {
    provide: NODARA_UNLINK_LOCAL_CALLBACK,
    useFactory: () => {
      const auth = inject(AuthService);
      return () => auth.unlinkLocalProvider();
    },
  },
  { provide: NODARA_HTTP_FETCH, useFactory: () => httpFetchOver(inject(HttpClient)) },
  { provide: NODARA_CRYPTO_PROVIDER, useFactory: deviceCrypto },
  { provide: NODARA_COLLAB_CRYPTO_PROVIDER, useExisting: NODARA_CRYPTO_PROVIDER },
  { provide: NODARA_CRYPTO_STORAGE, useFactory: browserKeyStorage },
  {
    provide: NODARA_COLLAB_TOAST,
    useFactory: (): ToastPort => {
      const toasts = inject(ToastService);
      return {
        showSuccess: (title, message = '') => toasts.showSuccess(title, message),
        showError: (title, message = '') => toasts.showError(title, message),
        showInfo: (title, message = '') => toasts.showInfo(title, message),
      };
    },
  },
  {
    provide: NODARA_COLLAB_NAVIGATOR,
    useFactory: (): NavigatorPort => {
      const native = inject(NativeService);
      const auth = inject(AuthService);
      return { openExternalUrl: (url) => native.openInBrowser(url), logout: () => auth.logout() };
    },
  },
  {
    provide: NODARA_COLLAB_IS_MOBILE,
    useFactory: () => {
      const platform = inject(PlatformService);
      return () => platform.isMobile();
    },
  },
  // The collaboration stream follows sign-in and sign-out on its own once started; the frame's
  // update, what's-new and server-event steps come from the update subsystem, its sync, git
  // refresh and presence steps from the workspace data layer (one provider: the frame injects
  // a single hooks object).
  { provide: NODARA_COLLAB_API_BASE_URL, useExisting: NODARA_API_BASE_URL },
  { provide: NODARA_COLLAB_AUTH_TOKEN, useExisting: NODARA_AUTH_TOKEN },
  { provide: NODARA_COLLAB_CURRENT_USER, useExisting: NODARA_COLLAB_CURRENT_USER_PORT },
  { provide: ENVIRONMENT_INITIALIZER, multi: true, useValue: () => void inject(CollabSSE) },
  {
    provide: SHELL_HOOKS,
    useFactory: () => {
      const crypto = inject(CryptoService);
      return {
        ...updateHooks(),
        ...workspaceHooks(),
        publishDeviceKey: () => crypto.publishDeviceKey(),
      };
    },
  },
];
