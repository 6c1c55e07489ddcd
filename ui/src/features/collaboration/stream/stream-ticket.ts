/** What a ticket request answered: its status and body text. */
export interface TicketAnswer {
  status: number;
  text: string;
}

/** Sends the ticket request (a POST with the session token as bearer) and answers its outcome. */
export type TicketTransport = (url: string, token: string) => Promise<TicketAnswer>;

/** The service's base address with one trailing "/" removed. */
export function serviceBase(base: string): string {
  return base.endsWith('/') ? base.slice(0, -1) : base;
}

/**
 * Exchanges the session token for a short-lived, single-use stream ticket, so that the token itself
 * never appears in a stream address.
 */
export async function requestStreamTicket(
  base: string,
  token: string,
  transport: TicketTransport,
): Promise<string> {
  const answer = await transport(`${serviceBase(base)}/api/user/stream/ticket`, token);
  if (answer.status < 200 || answer.status >= 300) throw new Error(`HTTP ${answer.status}`);
  let ticket: unknown;
  try {
    ticket = (JSON.parse(answer.text) as { ticket?: unknown })?.ticket;
  } catch {
    ticket = undefined;
  }
  if (typeof ticket !== 'string' || !ticket) throw new Error('the answer holds no ticket');
  return ticket;
}

/** The ticket request through a fetch function (the web view's own, or one given for tests). */
export function fetchTicketTransport(fetchFn: typeof fetch): TicketTransport {
  return async (url, token) => {
    const res = await fetchFn(url, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: '{}',
    });
    return { status: res.status, text: await res.text() };
  };
}
