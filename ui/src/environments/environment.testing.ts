import { BuildSettings } from './build-settings';

// Unit tests: fixed, fictitious endpoints.
export const environment: BuildSettings = {
  production: true,
  apiUrl: 'https://api.nodara.test',
  discoveryUrl: 'https://nodara.test/.well-known/api-config.json',
  apiFallbacks: ['https://api-eu.nodara.test'],
  productDomain: 'nodara.test',
  apiIdentifier: 'nodara-api-v1',
  giphyApiKey: '',
  klipyApiKey: '',
};
