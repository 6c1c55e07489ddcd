import { Type } from '@angular/core';

// The vault view loads as its own chunk: the runner and the details dialog use this feature's
// services from the first frame, and exporting the view here would pull it in with them.
export const loadDevVault = (): Promise<Type<unknown>> =>
  import('./dev-vault').then((m) => m.DevVault);
export {
  ProjectSecretService,
  shareErrorText,
  type DecryptedProjectSecret,
  type MemberPublicKey,
  type ProjectSecret,
} from './project-secret.service';
export { ProjectSecretsTab } from './project-secrets-tab';
export {
  DECRYPTION_ERROR_TEXT,
  detectSecretCategory,
  exportAsEnv,
  generatePassword,
  type PasswordOptions,
  type SaveSecretInput,
  type SecretCategory,
  type SecretEnvironment,
  type VaultSecret,
} from './vault.model';
export { VaultService } from './vault.service';
