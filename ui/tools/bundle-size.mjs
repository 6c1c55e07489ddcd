// Gzip size of what the page loads before anything lazy: the scripts and styles index.html names.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const LIMIT = 250 * 1024;
const dir = process.argv[2] ?? 'dist/nodara/browser';
const html = readFileSync(join(dir, 'index.html'), 'utf8');
const files = [
  ...new Set([...html.matchAll(/(?:src|href)="([^"]+\.(?:js|css))"/g)].map((m) => m[1])),
];
let total = gzipSync(html, { level: 9 }).length;
for (const file of files) {
  const size = gzipSync(readFileSync(join(dir, file)), { level: 9 }).length;
  total += size;
  console.log(`${file}: ${(size / 1024).toFixed(1)} kB gzip`);
}
console.log(`initial bundle: ${(total / 1024).toFixed(1)} kB gzip (limit ${LIMIT / 1024} kB)`);
process.exit(total <= LIMIT ? 0 : 1);
