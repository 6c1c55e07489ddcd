// Idle memory: PSS of nodara and every process under it (web, network and GPU
// helpers), SETTLE seconds after the page's first call was answered.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, makeUser } from '../user-env.mjs';

const settle = Number(process.env.SETTLE ?? 10);
const user = makeUser({ NODARA_TRACE_STARTUP: '1' });
const child = spawn(binary, [], { env: user.env, stdio: ['ignore', 'ignore', 'pipe'] });
await new Promise((resolve) => {
  let text = '';
  child.stderr.on('data', (d) => { text += d; if (text.includes('first call answered')) resolve(); });
});
await sleep(settle * 1000);

const parents = new Map();
for (const entry of readdirSync('/proc')) {
  if (!/^\d+$/.test(entry)) continue;
  try {
    const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    parents.set(Number(entry), ppid);
  } catch { /* ended meanwhile */ }
}
const tree = new Set([child.pid]);
for (let grew = true; grew;) {
  grew = false;
  for (const [pid, ppid] of parents) if (tree.has(ppid) && !tree.has(pid)) { tree.add(pid); grew = true; }
}
let total = 0;
for (const pid of tree) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kib = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
    const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    console.log(`  ${name.padEnd(20)} ${(kib / 1024).toFixed(1)} MiB`);
    total += kib;
  } catch { /* ended meanwhile */ }
}
console.log(`idle PSS of all nodara processes after ${settle} s: ${(total / 1024).toFixed(1)} MiB`);
child.kill('SIGTERM');
await user.appEnded();
await user.remove();
