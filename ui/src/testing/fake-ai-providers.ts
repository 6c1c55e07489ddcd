/**
 * Local stand-ins for the AI providers: one HTTP server on a loopback port chosen by the system,
 * answering like each provider and recording what it received. Node's own http module is loaded
 * at run time (the unit tests run under Node; the interface's type set has no Node types).
 */
export interface ReceivedRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

export interface ProviderReply {
  status: number;
  body: unknown;
}

type Handler = (request: ReceivedRequest) => ProviderReply;

interface NodeServer {
  listen(port: number, host: string, done: () => void): void;
  address(): { port: number };
  close(done: () => void): void;
  closeAllConnections?: () => void;
}

interface NodeIncoming {
  method: string;
  url: string;
  headers: Record<string, string>;
  on(event: 'data', handler: (chunk: Uint8Array) => void): void;
  on(event: 'end', handler: () => void): void;
}

interface NodeOutgoing {
  writeHead(status: number, headers: Record<string, string>): void;
  end(text: string): void;
}

interface NodeHttp {
  createServer(handler: (req: NodeIncoming, res: NodeOutgoing) => void): NodeServer;
}

export interface FakeAiProviders {
  base: string;
  requests: ReceivedRequest[];
  /** Decides each answer; by default every provider answers "ok". */
  reply: Handler;
  close(): Promise<void>;
}

/** The answer shape each provider uses, for a text. */
export function providerAnswer(path: string, text: string): unknown {
  if (path.includes(':generateContent'))
    return { candidates: [{ content: { parts: [{ text }] } }] };
  if (path.endsWith('/chat/completions')) return { choices: [{ message: { content: text } }] };
  if (path.endsWith('/v1/messages')) return { content: [{ type: 'text', text }] };
  if (path.endsWith('/api/generate')) return { response: text };
  return { text };
}

export async function startFakeAiProviders(): Promise<FakeAiProviders> {
  const moduleName = 'node:http';
  const http = (await import(/* @vite-ignore */ moduleName)) as NodeHttp;
  const fake: FakeAiProviders = {
    base: '',
    requests: [],
    reply: (r) => ({ status: 200, body: providerAnswer(r.path, ` answer from ${r.path} `) }),
    close: () =>
      new Promise((done) => {
        server.closeAllConnections?.();
        server.close(() => done());
      }),
  };
  const server = http.createServer((req, res) => {
    const chunks: Uint8Array[] = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const text = new TextDecoder().decode(
        chunks.reduce((all, c) => {
          const joined = new Uint8Array(all.length + c.length);
          joined.set(all);
          joined.set(c, all.length);
          return joined;
        }, new Uint8Array()),
      );
      const request: ReceivedRequest = {
        method: req.method,
        path: req.url,
        headers: req.headers,
        body: text ? JSON.parse(text) : null,
      };
      fake.requests.push(request);
      const answer = fake.reply(request);
      res.writeHead(answer.status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(answer.body));
    });
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  fake.base = `http://127.0.0.1:${server.address().port}`;
  return fake;
}
