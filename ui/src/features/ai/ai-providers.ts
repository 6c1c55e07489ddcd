import { InjectionToken } from '@angular/core';
import { AiProvider } from '../profile';

/** A provider's refusal: the HTTP status and the provider's own message (or a default). */
export class AiApiError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = 'AiApiError';
  }
}

/** Base URLs of the hosted providers (deployment settings; tests point them at local fakes). */
export interface AiProviderHosts {
  gemini: string;
  groq: string;
  openai: string;
  anthropic: string;
}

export const AI_PROVIDER_HOSTS = new InjectionToken<AiProviderHosts>('AI_PROVIDER_HOSTS', {
  providedIn: 'root',
  factory: () => ({
    gemini: 'https://generativelanguage.googleapis.com',
    groq: 'https://api.groq.com',
    openai: 'https://api.openai.com',
    anthropic: 'https://api.anthropic.com',
  }),
});

export interface ProviderCall {
  provider: AiProvider;
  /** The key value; may be empty for Ollama. */
  key: string;
  prompt: string;
  hosts: AiProviderHosts;
  ollamaUrl: string;
  ollamaModel: string;
}

const MISSING_KEY: Record<Exclude<AiProvider, 'ollama'>, string> = {
  gemini: 'Gemini API Key is missing. Please configure it in AI Settings.',
  groq: 'Groq API Key is missing. Please configure it in AI Settings.',
  openai: 'OpenAI API Key is missing. Please configure it in AI Settings.',
  anthropic: 'Anthropic API Key is missing. Please configure it in AI Settings.',
};

interface Request {
  url: string;
  headers: Record<string, string>;
  body: unknown;
  answer: (json: unknown) => unknown;
  defaultError: string;
  /** Where the provider puts its error text. */
  errorOf: (json: unknown) => unknown;
}

type Json = Record<string, unknown> & {
  candidates?: { content?: { parts?: { text?: unknown }[] } }[];
  choices?: { message?: { content?: unknown } }[];
  content?: { text?: unknown }[];
  response?: unknown;
  error?: unknown;
};

const nestedMessage = (json: unknown) => ((json as Json)?.error as { message?: unknown })?.message;
const userMessage = (prompt: string) => [{ role: 'user', content: prompt }];

function requestFor(call: ProviderCall): Request {
  const { hosts, key, prompt } = call;
  switch (call.provider) {
    case 'gemini':
      return {
        // The key travels in a header, never in the URL (URLs end up in logs and histories).
        url: `${hosts.gemini}/v1beta/models/gemini-2.5-flash:generateContent`,
        headers: { 'x-goog-api-key': key },
        body: { contents: [{ parts: [{ text: prompt }] }] },
        answer: (j) => (j as Json).candidates?.[0]?.content?.parts?.[0]?.text,
        defaultError: 'Failed to communicate with Gemini API',
        errorOf: nestedMessage,
      };
    case 'groq':
      return {
        url: `${hosts.groq}/openai/v1/chat/completions`,
        headers: { Authorization: `Bearer ${key}` },
        body: { model: 'llama-3.1-8b-instant', messages: userMessage(prompt) },
        answer: (j) => (j as Json).choices?.[0]?.message?.content,
        defaultError: 'Failed to communicate with Groq API',
        errorOf: nestedMessage,
      };
    case 'openai':
      return {
        url: `${hosts.openai}/v1/chat/completions`,
        headers: { Authorization: `Bearer ${key}` },
        body: { model: 'gpt-4o-mini', messages: userMessage(prompt) },
        answer: (j) => (j as Json).choices?.[0]?.message?.content,
        defaultError: 'Failed to communicate with OpenAI API',
        errorOf: nestedMessage,
      };
    case 'anthropic':
      return {
        url: `${hosts.anthropic}/v1/messages`,
        headers: {
          'x-api-key': key,
          'anthropic-version': '2023-06-01',
          'anthropic-dangerous-direct-browser-access': 'true',
        },
        body: { model: 'claude-3-haiku-20240307', max_tokens: 1024, messages: userMessage(prompt) },
        answer: (j) => (j as Json).content?.[0]?.text,
        defaultError: 'Failed to communicate with Anthropic API',
        errorOf: nestedMessage,
      };
    case 'ollama':
      return {
        url: `${call.ollamaUrl.replace(/\/$/, '')}/api/generate`,
        headers: {},
        body: { model: call.ollamaModel || 'llama3', prompt, stream: false },
        answer: (j) => (j as Json).response,
        defaultError: 'Failed to communicate with Ollama. Make sure it is running locally.',
        errorOf: (j) => (j as Json)?.error,
      };
  }
}

/** One prompt to one provider with one key; the answer trimmed, or an error. */
export async function callProvider(call: ProviderCall): Promise<string> {
  if (call.provider !== 'ollama' && !call.key) throw new Error(MISSING_KEY[call.provider]);
  const request = requestFor(call);
  const res = await fetch(request.url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...request.headers },
    body: JSON.stringify(request.body),
  });
  let json: unknown = null;
  try {
    json = await res.json();
  } catch {
    // A body that is not JSON: only the status speaks.
  }
  if (!res.ok) {
    const message = request.errorOf(json);
    throw new AiApiError(
      typeof message === 'string' && message ? message : request.defaultError,
      res.status,
    );
  }
  const text = request.answer(json);
  return typeof text === 'string' ? text.trim() : '';
}
