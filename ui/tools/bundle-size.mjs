// Gzip size of what the page loads before anything lazy: the scripts and styles index.html names.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const LIMIT = 250 * 1024;
const dir = process.argv[2] ?? 'dist/nodara/browser';
const html = readFileSync(join(dir, 'index.html'), 'utf8');
const named = [
  ...new Set([...html.matchAll(/(?:src|href)="([^"]+\.(?:js|css))"/g)].map((m) => m[1])),
];
// index.html names only some of the chunks the entry imports (a few modulepreload links): the
// rest arrive through static imports before anything is drawn, so they are followed here.
// import("./chunk-….js") is a lazy view and is left out.
const STATIC_IMPORT =
  /(?:^|[;}\s])(?:import|export)\s*(?:[\w$*{}\s,]+?\s*from\s*)?"(\.\/[^"]+\.js)"/g;
const files = [];
const queue = [...named];
while (queue.length) {
  const file = queue.shift();
  if (files.includes(file)) continue;
  files.push(file);
  if (!file.endsWith('.js')) continue;
  const code = readFileSync(join(dir, file), 'utf8');
  for (const m of code.matchAll(STATIC_IMPORT)) queue.push(m[1].slice(2));
}
let total = gzipSync(html, { level: 9 }).length;
for (const file of files) {
  const size = gzipSync(readFileSync(join(dir, file)), { level: 9 }).length;
  total += size;
  console.log(`${file}: ${(size / 1024).toFixed(1)} kB gzip`);
}
console.log(`initial bundle: ${(total / 1024).toFixed(1)} kB gzip (limit ${LIMIT / 1024} kB)`);
process.exit(total <= LIMIT ? 0 : 1);
