// A local product web site over HTTPS for the desktop update path: a throwaway self-signed
// certificate for 127.0.0.1 (only a test build of the host is told to trust it), the discovery
// document, the version and release-notes files relayed from the companion service, and installer
// packages the test puts in place, each with or without its detached Ed25519 signature.
import { execFileSync } from 'node:child_process';
import { generateKeyPairSync, sign } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';

export const DISCOVERY = '/.well-known/api-config.json';

/** An Ed25519 publisher: its public key as a PEM file under `dir` and a signer of packages. */
export function publisher(dir, name = 'publisher') {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const keyFile = join(dir, `${name}.pem`);
  writeFileSync(keyFile, publicKey.export({ type: 'spki', format: 'pem' }));
  return { keyFile, sign: (bytes) => sign(null, Buffer.from(bytes), privateKey) };
}

/**
 * Starts the site on a free port. `api` is the address the discovery document names (the service
 * or a relay in front of it). Answers {url, caFile, seen, put(path, bytes), drop(path), close()}.
 */
export async function httpsSite(dir, api) {
  const key = join(dir, 'site-key.pem');
  const caFile = join(dir, 'site-cert.pem');
  execFileSync(
    'openssl',
    [
      'req',
      '-x509',
      '-newkey',
      'ec',
      '-pkeyopt',
      'ec_paramgen_curve:P-256',
      '-nodes',
      '-days',
      '1',
      '-subj',
      '/CN=127.0.0.1',
      '-addext',
      'subjectAltName=IP:127.0.0.1',
      '-keyout',
      key,
      '-out',
      caFile,
    ],
    { stdio: 'ignore' },
  );
  const files = new Map();
  const seen = [];
  const server = createServer(
    { key: readFileSync(key), cert: readFileSync(caFile) },
    async (req, res) => {
      const path = req.url.split('?')[0];
      seen.push(`${req.method} ${path}`);
      if (path === DISCOVERY) {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ version: '1', primary: api, fallbacks: [] }));
        return;
      }
      if (files.has(path)) {
        res.writeHead(200, { 'content-type': 'application/octet-stream' });
        res.end(files.get(path));
        return;
      }
      if (path === '/version.json' || path === '/whatsnew.json') {
        try {
          const upstream = await fetch(`${api}${req.url}`);
          res.writeHead(upstream.status, { 'content-type': 'application/json' });
          res.end(Buffer.from(await upstream.arrayBuffer()));
        } catch {
          res.writeHead(502).end();
        }
        return;
      }
      res.writeHead(404).end();
    },
  );
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    url: `https://127.0.0.1:${server.address().port}`,
    caFile,
    seen,
    put: (path, bytes) => files.set(path, Buffer.from(bytes)),
    drop: (path) => files.delete(path),
    close: () => server.close(),
  };
}
