export { DevVault } from './dev-vault';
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
