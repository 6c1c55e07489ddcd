import { BuildSettings, buildDefines } from './build-settings';

// `ng serve` and development builds: the companion service on this machine.
export const environment: BuildSettings = {
  production: false,
  apiUrl: buildDefines.apiUrl ?? 'http://127.0.0.1:8080',
  discoveryUrl: buildDefines.discoveryUrl ?? 'http://127.0.0.1:8080/.well-known/api-config.json',
  apiFallbacks: [],
  productDomain: 'localhost',
  apiIdentifier: 'nodara-api-v1',
  giphyApiKey: buildDefines.giphyApiKey,
  klipyApiKey: buildDefines.klipyApiKey,
};
