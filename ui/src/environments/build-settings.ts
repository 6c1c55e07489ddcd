import { InjectionToken } from '@angular/core';

/** Settings fixed in the build (one record per environment). */
export interface BuildSettings {
  production: boolean;
  /** Primary API base URL. */
  apiUrl: string;
  /** Discovery document on the product web site ("/.well-known/api-config.json"). */
  discoveryUrl: string;
  apiFallbacks: string[];
  /** In production every API endpoint must be https on this domain or a subdomain. */
  productDomain: string;
  /** What a healthy service answers as `verificationToken` (13 characters). */
  apiIdentifier: string;
  giphyApiKey: string;
  klipyApiKey: string;
}

// Deployment values are passed at build time (`ng build --define NAME="'value'"`), never committed.
declare const NODARA_API_URL: string | undefined;
declare const NODARA_DISCOVERY_URL: string | undefined;
declare const NODARA_GIPHY_API_KEY: string | undefined;
declare const NODARA_KLIPY_API_KEY: string | undefined;

export const buildDefines = {
  apiUrl: typeof NODARA_API_URL === 'string' ? NODARA_API_URL : undefined,
  discoveryUrl: typeof NODARA_DISCOVERY_URL === 'string' ? NODARA_DISCOVERY_URL : undefined,
  giphyApiKey: typeof NODARA_GIPHY_API_KEY === 'string' ? NODARA_GIPHY_API_KEY : '',
  klipyApiKey: typeof NODARA_KLIPY_API_KEY === 'string' ? NODARA_KLIPY_API_KEY : '',
};

export const BUILD_SETTINGS = new InjectionToken<BuildSettings>('BUILD_SETTINGS');
