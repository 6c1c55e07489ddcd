import { nodaraShell } from '../../core/native/nodara-shell';
import { TicketTransport, fetchTicketTransport } from '../collaboration';

const TICKET_TIMEOUT_MS = 15000;

function decodeBase64Utf8(b64: string): string {
  const bin = atob(b64);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new TextDecoder().decode(bytes);
}

/**
 * The ticket request inside the desktop shell goes through its HTTP plug-in (the request leaves
 * from the native side); in a browser it is an ordinary fetch.
 */
export function updateTicketTransport(): TicketTransport {
  const shell = nodaraShell();
  if (!shell) return fetchTicketTransport(fetch.bind(globalThis));
  return async (url, token) => {
    const { rid } = (await shell.plugin('http', 'fetch', {
      url,
      method: 'POST',
      headers: [
        ['Authorization', `Bearer ${token}`],
        ['Content-Type', 'application/json'],
      ],
      body: btoa('{}'),
      timeoutMs: TICKET_TIMEOUT_MS,
    })) as { rid: number };
    const head = (await shell.plugin('http', 'send', { rid })) as { status: number };
    const body = (await shell.plugin('http', 'read_body', { rid })) as { body?: string };
    return { status: head.status, text: decodeBase64Utf8(body.body ?? '') };
  };
}
