/** One key/value line of a request's headers or query parameters. */
export interface KeyValuePair {
  key: string;
  value: string;
  enabled: boolean;
}

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';
export const HTTP_METHODS: readonly HttpMethod[] = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE'];

export type BodyType = 'none' | 'json' | 'xml' | 'raw';

/** A saved request, the draft in the builder, or a history entry (a copy as it was sent). */
export interface ApiRequest {
  id: string;
  name: string;
  method: string;
  url: string;
  headers: KeyValuePair[];
  queryParams: KeyValuePair[];
  auth: { type: string; [key: string]: unknown };
  mode: string;
  collectionId: string;
  body: { type: BodyType; content: string };
  order?: number;
}

export type ResponseBodyType = 'json' | 'xml' | 'html' | 'text';

/** Where the time of a natively sent request went, in milliseconds. */
export interface TimingPhases {
  dnsMs: number;
  connectMs: number;
  tlsMs: number;
  firstByteMs: number;
  downloadMs: number;
  totalMs: number;
}

export interface ApiResponse {
  status: number;
  statusText: string;
  headers: Record<string, string>;
  /** The body as text; for a large body it is decoded the first time it is read. */
  body: string;
  /**
   * A large body's bytes as they arrived: the viewer formats them in a worker, so tens of
   * megabytes never become text on the page's thread just to be shown.
   */
  bodyBytes?: readonly Uint8Array[];
  bodyType: ResponseBodyType;
  size: number;
  time: number;
  timestamp: string;
  /** Phases reported by the native transport; absent for the browser's fetch. */
  timings?: TimingPhases;
  /** True when the body was cut at the size limit. */
  truncated?: boolean;
}

export interface EnvironmentVariable {
  key: string;
  value: string;
  isSecret: boolean;
  enabled: boolean;
}

export interface ApiEnvironment {
  id: string;
  name: string;
  workspaceId: string;
  variables: EnvironmentVariable[];
}

export const DRAFT_NAME = 'Untitled Request';
/** Response cache and history key of a request without an id. */
export const DRAFT_KEY = '__draft__';
export const MAX_HISTORY_SIZE = 50;
/** Bodies larger than this are cut and flagged. */
export const MAX_BODY_BYTES = 50 * 1024 * 1024;

export function draftRequest(): ApiRequest {
  return {
    id: '',
    name: DRAFT_NAME,
    method: 'GET',
    url: '',
    headers: [],
    queryParams: [],
    auth: { type: 'none' },
    mode: 'rest',
    collectionId: '',
    body: { type: 'none', content: '' },
  };
}

export function newVariable(): EnvironmentVariable {
  return { key: '', value: '', isSecret: false, enabled: true };
}

export function requestKey(request: Pick<ApiRequest, 'id'>): string {
  return request.id || DRAFT_KEY;
}

/** A deep copy, so edits of the copy never reach a stored record. */
export function cloneRequest(request: ApiRequest): ApiRequest {
  return structuredClone(request);
}
