import { BuildSettings, buildDefines } from './build-settings';

// Shipped builds.
export const environment: BuildSettings = {
  production: true,
  apiUrl: buildDefines.apiUrl ?? 'https://api.nodara.dev',
  discoveryUrl: buildDefines.discoveryUrl ?? 'https://nodara.dev/.well-known/api-config.json',
  apiFallbacks: ['https://api-eu.nodara.dev'],
  productDomain: 'nodara.dev',
  apiIdentifier: 'nodara-api-v1',
  giphyApiKey: buildDefines.giphyApiKey,
  klipyApiKey: buildDefines.klipyApiKey,
};
