// Cold start: from starting nodara to the page's first native call answered
// (the host prints the moment with NODARA_TRACE_STARTUP=1). Median of RUNS.
import { spawn } from 'node:child_process';
import { binary, makeUser } from '../user-env.mjs';

const runs = Number(process.env.RUNS ?? 5);
const times = [];
for (let i = 0; i < runs; i++) {
  const user = makeUser({ NODARA_TRACE_STARTUP: '1' });
  const started = process.hrtime.bigint();
  const child = spawn(binary, [], { env: user.env, stdio: ['ignore', 'ignore', 'pipe'] });
  const ms = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`no first call within 30 s: ${text}`)), 30000);
    child.stderr.on('data', (d) => {
      text += d;
      if (text.includes('first call answered')) {
        clearTimeout(timer);
        resolve(Number(process.hrtime.bigint() - started) / 1e6);
      }
    });
  });
  times.push(ms);
  child.kill('SIGTERM');
  await user.appEnded();
  await user.remove();
}
const sorted = [...times].sort((a, b) => a - b);
console.log(`cold start to first call answered: ${times.map((t) => t.toFixed(0)).join(', ')} ms; median ${sorted[Math.floor(runs / 2)].toFixed(0)} ms`);
