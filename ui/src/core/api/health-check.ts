import { errorText } from '../native/invoke-native';
import { RawResponse } from './native-http';

export const HEALTH_TIMEOUT_MS = 4000;

export type RawGet = (url: string, timeoutMs: number) => Promise<RawResponse>;

/**
 * Healthy only if the answer is a success, parses as JSON, says "healthy" and carries no
 * verification identifier other than the expected one.
 */
export async function checkHealth(base: string, expectedId: string, get: RawGet): Promise<boolean> {
  try {
    const res = await get(`${base}/api/health?_=${Date.now()}`, HEALTH_TIMEOUT_MS);
    if (!res.ok) return false;
    const body = JSON.parse(res.text) as { status?: unknown; verificationToken?: unknown };
    if (!body || typeof body !== 'object') return false;
    if (body.verificationToken !== undefined && body.verificationToken !== expectedId) {
      console.error(`[ApiConfig] Health check FAILED verification for ${base} — possible MITM`);
      return false;
    }
    return body.status === 'healthy';
  } catch (e) {
    console.warn(`[ApiConfig] Health check failed for ${base}:`, errorText(e));
    return false;
  }
}
