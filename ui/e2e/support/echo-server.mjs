// A loopback HTTP server for the API client's tests: it answers every request with what it
// received (method, path, query, headers, body) as JSON and counts the hits per path. A few paths
// answer otherwise: /status/{code}, /redirect (302 to /landed), /slow (headers only after a
// while), /big?mb=N (an N MB JSON body), /html (markup that must stay text), /reset (reads the
// whole request, then drops the connection without an answer).
import { createServer } from 'node:http';

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  'Access-Control-Expose-Headers': '*',
};

export class EchoServer {
  constructor() {
    this.hits = new Map();
    this.received = [];
    this.slowTimers = new Set();
    this.server = createServer((req, res) => this.handle(req, res));
    this.sockets = new Set();
    this.server.on('connection', (s) => {
      this.sockets.add(s);
      s.on('close', () => this.sockets.delete(s));
    });
  }

  async start() {
    await new Promise((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    this.port = this.server.address().port;
    return this;
  }

  get url() {
    return `http://127.0.0.1:${this.port}`;
  }

  hitsOf(path) {
    return this.hits.get(path) ?? 0;
  }

  /** The last request received on a path (OPTIONS preflights not counted). */
  last(path) {
    return this.received.filter((r) => r.path === path).at(-1) ?? null;
  }

  handle(req, res) {
    const url = new URL(req.url, 'http://echo');
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      if (req.method === 'OPTIONS') {
        res.writeHead(204, CORS).end();
        return;
      }
      this.hits.set(url.pathname, this.hitsOf(url.pathname) + 1);
      const body = Buffer.concat(chunks).toString('utf8');
      const seen = {
        method: req.method,
        path: url.pathname,
        query: Object.fromEntries(url.searchParams),
        headers: req.headers,
        body,
      };
      this.received.push(seen);
      const json = (status, value, extra = {}) => {
        const text = JSON.stringify(value);
        res.writeHead(status, {
          ...CORS,
          'Content-Type': 'application/json; charset=utf-8',
          'Content-Length': Buffer.byteLength(text),
          ...extra,
        });
        res.end(text);
      };
      const status = /^\/status\/(\d{3})$/.exec(url.pathname);
      if (status) return json(Number(status[1]), { status: Number(status[1]) });
      switch (url.pathname) {
        case '/redirect':
          res.writeHead(302, { ...CORS, Location: '/landed' }).end();
          return;
        case '/slow': {
          // Answers only after a long while: a test cancels before that.
          const timer = setTimeout(() => json(200, { late: true }), 60_000);
          this.slowTimers.add(timer);
          res.on('close', () => clearTimeout(timer));
          return;
        }
        case '/big': {
          const mb = Number(url.searchParams.get('mb') ?? '1');
          const item = {
            id: 0,
            name: 'item name long enough',
            tags: ['a', 'b'],
            ok: true,
            n: null,
          };
          const itemText = JSON.stringify(item);
          const count = Math.ceil((mb * 1024 * 1024) / (itemText.length + 1));
          const parts = [];
          for (let i = 0; i < count; i++) parts.push(JSON.stringify({ ...item, id: i }));
          const text = `[${parts.join(',')}]`;
          this.bigBytes = Buffer.byteLength(text);
          res.writeHead(200, {
            ...CORS,
            'Content-Type': 'application/json',
            'Content-Length': Buffer.byteLength(text),
          });
          res.end(text);
          return;
        }
        case '/html': {
          const text =
            '<!doctype html><html><body><script>window.__pwned = 1</script><img src=x onerror="window.__pwned=2"><h1>Hi</h1></body></html>';
          res.writeHead(200, { ...CORS, 'Content-Type': 'text/html; charset=utf-8' });
          res.end(text);
          return;
        }
        case '/reset':
          req.socket.destroy();
          return;
        default:
          return json(200, seen);
      }
    });
  }

  async stop() {
    for (const t of this.slowTimers) clearTimeout(t);
    for (const s of this.sockets) s.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }
}
