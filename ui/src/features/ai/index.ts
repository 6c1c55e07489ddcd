export { AiSettingsModalComponent } from './ai-settings-modal';
export {
  AiService,
  BACKOFF_TIERS,
  NO_KEYS_ERROR,
  hasConfiguredAiKey,
  parseAiError,
} from './ai.service';
export { AI_PROVIDER_HOSTS, AiApiError, type AiProviderHosts } from './ai-providers';
