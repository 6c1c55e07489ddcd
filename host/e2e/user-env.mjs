// A throwaway user for one run of the app: its own home, data, runtime
// (single-instance socket) and config folders, and its own D-Bus session with an unlocked
// keyring, so no two test files ever see each other's keyring entries (a file that dies before
// its clean-up cannot leave a session token for the next one).
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const binary = resolve(
  process.env.NODARA_BIN ?? join(process.env.BUILD_DIR ?? join(here, '../../build'), 'bin/nodara'),
);

export function makeUser(extra = {}) {
  const root = mkdtempSync(join(tmpdir(), 'nodara-user-'));
  const env = { ...process.env, NODARA_SKIP_SCHEME_REGISTRATION: '1', ...extra };
  for (const [key, dir] of [
    ['HOME', 'home'], ['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'],
    ['XDG_CACHE_HOME', 'cache'], ['XDG_RUNTIME_DIR', 'run'],
  ]) {
    env[key] = join(root, dir);
    mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  const keyring = privateKeyring();
  env.DBUS_SESSION_BUS_ADDRESS = keyring.address;

  // Resolves once no instance holds the single-instance lock any more.
  async function appEnded() {
    const lock = join(env.XDG_RUNTIME_DIR, 'dev.nodara.app.lock');
    for (let i = 0; i < 200; i++) {
      try {
        execFileSync('flock', ['-n', lock, 'true']);
        return;
      } catch { await sleep(50); }
    }
    throw new Error('the app did not end');
  }

  // The web view's helper processes may still be writing caches for a moment after the app ends.
  async function remove() {
    await keyring.stop();
    for (let attempt = 0; ; attempt++) {
      try {
        rmSync(root, { recursive: true, force: true });
        return;
      } catch (error) {
        if (attempt >= 20) throw error;
        await sleep(100);
      }
    }
  }
  return { root, env, appEnded, remove };
}

// A session bus of its own with gnome-keyring's Secret Service on it, unlocked. The keyring's
// files stay outside the user's folders, so a search of those for a secret never meets the
// (encrypted) keyring. The bus lives as long as a pipe from this process: when the test process
// ends in any way, even killed, the pipe closes, the bus stops (its folder removed) and the
// keyring daemon ends with it.
function privateKeyring() {
  const dir = mkdtempSync(join(tmpdir(), 'nodara-keyring-'));
  const socket = join(dir, 'bus');
  const address = `unix:path=${socket}`;
  const bus = spawn(
    'sh',
    ['-c', 'dbus-daemon --session --nofork --address="$1" & cat >/dev/null; kill $!; rm -rf "$2"', 'bus', address, dir],
    { stdio: ['pipe', 'ignore', 'ignore'] },
  );
  bus.unref();
  bus.stdin.unref();
  for (let i = 0; i < 200 && !existsSync(socket); i++) execFileSync('sleep', ['0.05']);
  if (!existsSync(socket)) throw new Error('the private D-Bus session did not start within 10 s');
  // An empty unlock password would never create the login keyring, and every write would wait
  // on a prompt.
  execFileSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'], {
    input: 'nodara-test',
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, XDG_DATA_HOME: dir, XDG_RUNTIME_DIR: dir },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  async function stop() {
    bus.stdin.end();
    for (let attempt = 0; ; attempt++) {
      try {
        rmSync(dir, { recursive: true, force: true });
        return;
      } catch (error) {
        if (attempt >= 20) throw error;
        await sleep(100);
      }
    }
  }
  return { address, stop };
}

// An empty git repository at `dir` (made with its parents), for the spawned git processes.
export function gitRepo(dir) {
  mkdirSync(dir, { recursive: true });
  execFileSync('git', ['init', '-q', dir]);
  return dir;
}

// Every file below `dir` whose bytes contain `needle`: where a secret must never be written.
export function filesContaining(dir, needle) {
  const hits = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) continue;
    if (info.isDirectory()) hits.push(...filesContaining(path, needle));
    else if (info.isFile() && readFileSync(path).includes(needle)) hits.push(path);
  }
  return hits;
}
