// A recording relay in front of the companion service: shows which requests left from the native
// side (the desktop HTTP plug-in sends no Origin) and which from the page.
import { createServer, request } from 'node:http';

/**
 * Forwards every request to `target` and records what arrived. `answers` maps a path (without
 * query) to a function of the relay's own URL giving a JSON body the relay sends itself.
 */
export function relay(target, answers = {}) {
  const seen = [];
  let own = '';
  const server = createServer((req, res) => {
    const entry = {
      method: req.method,
      path: req.url,
      origin: req.headers.origin ?? null,
      status: 0,
      body: '',
    };
    seen.push(entry);
    // What the request carried, as text, for tests that look for values sent in the clear.
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => (entry.body = Buffer.concat(chunks).toString('utf8')));
    const answer = answers[req.url.split('?')[0]];
    if (answer) {
      entry.status = 200;
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify(answer(own)));
      return;
    }
    const upstream = request(
      `${target}${req.url}`,
      { method: req.method, headers: { ...req.headers, host: new URL(target).host } },
      (reply) => {
        entry.status = reply.statusCode;
        // An event stream's entry lists the ids of the events that passed through it.
        if (String(reply.headers['content-type']).startsWith('text/event-stream')) {
          entry.eventIds = [];
          reply.on('data', (chunk) => {
            for (const m of String(chunk).matchAll(/^id: (\d+)$/gm))
              entry.eventIds.push(Number(m[1]));
          });
        }
        res.writeHead(reply.statusCode, reply.headers);
        reply.pipe(res);
      },
    );
    upstream.on('error', () => res.destroy());
    req.pipe(upstream);
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () => {
      own = `http://127.0.0.1:${server.address().port}`;
      ok({ seen, server, url: own });
    }),
  );
}
