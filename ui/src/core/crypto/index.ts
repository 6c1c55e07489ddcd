export { BROWSER_KEY_STORE, IndexedDbKeyStore, type BrowserKeyStore } from './browser-key-store';
export {
  BROWSER_PUBLIC_KEY,
  CryptoService,
  LEGACY_PRIVATE_JWK,
  type KeyPairResult,
  type OpenedSecret,
} from './crypto.service';
export { HYBRID_MARKER, SINGLE_BLOCK_LIMIT } from './envelope-codec';
