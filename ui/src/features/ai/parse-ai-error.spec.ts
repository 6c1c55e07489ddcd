import { defaultAiSettings } from '../profile';
import { hasConfiguredAiKey, parseAiError } from './ai.service';

describe('the git panel’s reading of AI failures', () => {
  it.each([
    ['Error: something broke', 'something broke'],
    [new Error('Provider said no'), 'Provider said no'],
    // Only the first "Error: " goes.
    ['Error: Error: twice', 'Error: twice'],
    [
      'All active AI providers failed:\nKey 1 (gemini): You exceeded your current quota',
      'API quota exceeded or rate limit reached. Please check your AI provider limits.',
    ],
    [
      new Error('The model is overloaded due to high demand'),
      'Model is experiencing high demand. Please try again.',
    ],
    ['Request failed with status 503', 'Model is experiencing high demand. Please try again.'],
    // Quota wins over high demand when both are named.
    [
      'quota reached while under high demand (503)',
      'API quota exceeded or rate limit reached. Please check your AI provider limits.',
    ],
    ['', ''],
  ] as [unknown, string][])('%s → %s', (error, shown) => {
    expect(parseAiError(error)).toBe(shown);
  });
});

describe('whether an AI key is configured for the chosen provider', () => {
  const key = (provider: 'gemini' | 'openai' | 'groq', id = provider) => ({
    id,
    name: id,
    provider,
  });
  it.each([
    ['ollama needs no key', { provider: 'ollama', apiKeys: [] }, undefined, true],
    ['a key of the provider', { provider: 'openai', apiKeys: [key('openai')] }, undefined, true],
    [
      'the active key is of another provider, a second key matches',
      { provider: 'groq', apiKeys: [key('openai'), key('groq')], activeKeyIds: ['openai'] },
      undefined,
      true,
    ],
    [
      'keys of other providers only',
      { provider: 'gemini', apiKeys: [key('openai')] },
      undefined,
      false,
    ],
    ['no keys, older Gemini key', { provider: 'gemini', apiKeys: [] }, 'AIza-old', true],
    ['no keys, older key but not Gemini', { provider: 'openai', apiKeys: [] }, 'AIza-old', false],
    ['no keys at all', { provider: 'gemini', apiKeys: [] }, '', false],
  ] as const)('%s', (_, settings, legacy, configured) => {
    expect(hasConfiguredAiKey({ ...defaultAiSettings(), ...settings } as never, legacy)).toBe(
      configured,
    );
  });
});
