// Records the demo video that the 1.0.3 release notes show, from the real desktop app: a
// signed-in window hears about a release the moment a staff member publishes it, shows the
// banner, and opens the patch notes with the releases the user missed. The captions are written
// from the same scene list, timed to what the recording really shows, in Brazilian Portuguese
// (the default track) and English.
// Needs a display of at least 1280x800, a Secret Service and ffmpeg with libvpx:
// scripts/record-release-demo.sh runs it under Xvfb in a private D-Bus session.
// Usage: node tools/record-release-demo.mjs OUTPUT_FOLDER
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver } from '../../host/e2e/webdriver.mjs';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { button, click, fill, endDesktop, shownUser } from '../e2e/support/desktop.mjs';
import { relay } from '../e2e/support/relay.mjs';
import { Service } from '../e2e/support/service.mjs';

const out = resolve(process.argv[2] ?? 'src/assets/video');
mkdirSync(out, { recursive: true });
const NAME = 'release-1.0.3-demo';
const WIDTH = 1280;
const HEIGHT = 800;
const OWNER = 'release-owner@example.com';
const EMAIL = 'ana@example.com';
const PASSWORD = 'correct horse battery';
const CREDENTIAL = 'nodara_session_token';

const scenes = [];
let recordStart = 0;
/** Shows `caption` from now until the next caption (or the end). */
function caption(ptBr, en) {
  const at = (Date.now() - recordStart) / 1000;
  if (scenes.length) scenes.at(-1).end = at;
  scenes.push({ start: at, end: at, ptBr, en });
}

const stamp = (seconds) => {
  const ms = Math.max(0, Math.round(seconds * 1000));
  const h = String(Math.floor(ms / 3600000)).padStart(2, '0');
  const m = String(Math.floor(ms / 60000) % 60).padStart(2, '0');
  const s = String(Math.floor(ms / 1000) % 60).padStart(2, '0');
  return `${h}:${m}:${s}.${String(ms % 1000).padStart(3, '0')}`;
};
const webVtt = (pick) =>
  'WEBVTT\n\n' +
  scenes.map((s, i) => `${i + 1}\n${stamp(s.start)} --> ${stamp(s.end)}\n${pick(s)}\n`).join('\n');

function windowId(env) {
  for (let i = 0; i < 100; i++) {
    try {
      const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Nodara$'], {
        env,
        encoding: 'utf8',
      });
      const id = ids.trim().split('\n')[0];
      if (id) return id;
    } catch {
      // not mapped yet
    }
    execFileSync('sleep', ['0.1']);
  }
  throw new Error('the Nodara window never appeared');
}

const service = new Service([
  '--hash-opslimit',
  '1',
  '--hash-memlimit',
  '8192',
  '--owner-email',
  OWNER,
]);
const work = mkdtempSync(join(tmpdir(), 'nodara-demo-'));
const raw = join(work, 'raw.mkv');
let user;
let driver;
let app;
let recorder;
let stopAt = 0;
let proxy;
try {
  await service.start();
  const ownerToken = await service.verifiedAccount(OWNER, PASSWORD);
  await service.verifiedAccount(EMAIL, PASSWORD);
  proxy = await relay(service.url);
  user = makeUser({ NODARA_API_URL: proxy.url });
  driver = await Driver.start(user.env);
  app = await driver.newSession(binary, ['--automation']);
  await app.waitForShell();
  const id = windowId(user.env);
  execFileSync('xdotool', ['windowmove', id, '0', '0'], { env: user.env });
  execFileSync('xdotool', ['windowsize', id, String(WIDTH), String(HEIGHT)], { env: user.env });
  await app.waitFor(`!!${button('Log in')}`, 'the login page');
  await sleep(800);

  // Lossless-fast capture first; the small web file is made from it afterwards, so a busy
  // machine does not drop frames while the encoder keeps up.
  recorder = spawn(
    'ffmpeg',
    [
      '-loglevel',
      'error',
      '-f',
      'x11grab',
      '-draw_mouse',
      '0',
      '-framerate',
      '15',
      '-video_size',
      `${WIDTH}x${HEIGHT}`,
      '-i',
      `${process.env.DISPLAY}+0,0`,
      '-c:v',
      'libx264',
      '-preset',
      'ultrafast',
      '-qp',
      '0',
      raw,
    ],
    { stdio: ['pipe', 'inherit', 'inherit'] },
  );
  await sleep(700);
  recordStart = Date.now();

  caption('Nodara 1.0.3: atualizações silenciosas.', 'Nodara 1.0.3: quiet updates.');
  await sleep(2500);
  caption('Entre na sua conta como sempre.', 'Sign in as usual.');
  await fill(app, 'email', EMAIL);
  await sleep(500);
  await fill(app, 'password', PASSWORD);
  await sleep(700);
  await click(app, 'Log in');
  await shownUser(app);
  await sleep(1200);
  await app.execute(
    `[...document.querySelectorAll('nav button, nav a')].find((b) => b.textContent.trim() === 'Workspaces')?.click()`,
  );
  await sleep(1800);

  caption(
    'Uma nova versão foi publicada agora mesmo...',
    'A new version has just been published...',
  );
  // Both event streams are open (the release reaches the page through them).
  const openStreams = () =>
    proxy.seen.filter(
      (r) => r.method === 'GET' && r.path.startsWith('/api/user/stream?') && r.status === 200,
    ).length;
  for (let i = 0; i < 1200 && openStreams() < 2; i++) await sleep(50);
  if (openStreams() < 2) {
    const asked = proxy.seen.map((r) => `${r.method} ${r.path.split('?')[0]} ${r.status}`);
    throw new Error(`the two event streams never opened (60 s); requests: ${asked.join(', ')}`);
  }
  await sleep(1000);
  const published = await service.post(
    '/api/admin/releases',
    { app: '1.0.4', channel: 'stable' },
    ownerToken,
  );
  if (published.status !== 200) throw new Error(`publish answered ${published.status}`);

  await app.waitFor(`!!document.querySelector('[data-testid=update-banner]')`, 'the update banner');
  caption(
    '...e o aviso aparece na hora, sem reiniciar nada.',
    '...and the banner shows at once, nothing to restart.',
  );
  await sleep(3500);

  caption('As notas da versão mostram o que mudou.', 'The patch notes show what changed.');
  await click(app, "What's new");
  await app.waitFor(`!!document.querySelector('[data-testid=release-notes] h2')`, 'the notes');
  await sleep(3500);
  caption(
    'Pulou versões? Cada versão anterior está a um clique.',
    'Skipped versions? Every earlier release is one click away.',
  );
  for (const version of ['v1.0.2', 'v1.0.1', 'v1.0.3']) {
    await click(app, version);
    await sleep(1300);
  }
  caption('Fechou, e de volta ao código.', 'Close it, and back to code.');
  await click(app, "Close & Let's Code!");
  await sleep(2500);
  scenes.at(-1).end = (Date.now() - recordStart) / 1000;

  stopAt = Date.now();
  recorder.stdin.write('q');
  await new Promise((done) => recorder.on('exit', done));
  recorder = undefined;
} finally {
  recorder?.kill('SIGINT');
  await endDesktop({ app, driver, user, credentials: [CREDENTIAL] });
  proxy?.server.close();
  await service.dispose();
}

// The capture started a moment before the first caption (ffmpeg's own start-up): align the
// captured end with the moment it was told to stop and cut the lead-in.
const captured = Number(
  execFileSync(
    'ffprobe',
    ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', raw],
    {
      encoding: 'utf8',
    },
  ),
);
const lead = Math.max(0, (recordStart - (stopAt - captured * 1000)) / 1000);
execFileSync(
  'ffmpeg',
  [
    '-loglevel',
    'error',
    '-y',
    '-ss',
    String(lead),
    '-i',
    raw,
    '-an',
    '-c:v',
    'libvpx-vp9',
    '-b:v',
    '0',
    '-crf',
    '42',
    '-row-mt',
    '1',
    '-deadline',
    'good',
    '-cpu-used',
    '4',
    join(out, `${NAME}.webm`),
  ],
  { stdio: 'inherit' },
);
writeFileSync(
  join(out, `${NAME}.pt-BR.vtt`),
  webVtt((s) => s.ptBr),
);
writeFileSync(
  join(out, `${NAME}.en.vtt`),
  webVtt((s) => s.en),
);
rmSync(work, { recursive: true, force: true });
console.log(`wrote ${NAME}.webm and its captions to ${out} (${stamp(scenes.at(-1).end)})`);
