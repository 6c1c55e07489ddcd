// Opening a vault of 1,000 records in the desktop host (target 2 s): from the click on the vault
// entry to the first cards drawn with every record decrypted by the device key in the keyring.
// Also, for comparison, the bare bridge cost of the two ways to decrypt those envelopes: one
// decrypt_secrets call against a thousand decrypt_secret calls. A tenth of the values are long
// enough for the hybrid envelope. The session is a stored token (no service is asked).
// Needs a display and a Secret Service, e.g. under Xvfb inside with_keyring (scripts/lib.sh).
// Usage: node tools/bench-desktop-vault.mjs [rounds]
import { execFileSync } from 'node:child_process';
import { constants, createCipheriv, publicEncrypt, randomBytes } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { Driver } from '../../host/e2e/webdriver.mjs';

const rounds = Number(process.argv[2] ?? 5);
const USER_ID = 'bench-vault';
const user = makeUser({ NODARA_API_URL: 'http://127.0.0.1:9' });
const { env } = user;
const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const token = `${b64url({ alg: 'HS256' })}.${b64url({ sub: USER_ID, email: 'vault@example.com', provider: 'local' })}.c2ln`;
const folder = join(env.XDG_DATA_HOME, 'dev.nodara.app');
mkdirSync(folder, { recursive: true });
writeFileSync(
  join(folder, 'nodara_auth.bin'),
  JSON.stringify({
    jwt_token: token,
    current_user: {
      id: USER_ID,
      email: 'vault@example.com',
      name: 'Vault',
      avatarUrl: null,
      provider: 'local',
      globalRole: 'user',
    },
  }),
);

// The device key of this keyring, made or read by the same native command the app uses.
const cli = join(dirname(binary), 'nodara-cli');
const { public_key_base64: publicKey } = JSON.parse(
  execFileSync(cli, ['invoke', 'get_or_generate_keypair', '{}'], { env, encoding: 'utf8' }),
);
const pem = Buffer.from(publicKey, 'base64').toString();
const oaep = (bytes) =>
  publicEncrypt({ key: pem, padding: constants.RSA_PKCS1_OAEP_PADDING, oaepHash: 'sha256' }, bytes);
function seal(text) {
  const plain = Buffer.from(text);
  if (plain.length <= 190) return oaep(plain).toString('base64');
  const key = randomBytes(32);
  const iv = randomBytes(12);
  const cipher = createCipheriv('aes-256-gcm', key, iv);
  const body = Buffer.concat([cipher.update(plain), cipher.final(), cipher.getAuthTag()]);
  return `hybrid1:${oaep(key).toString('base64')}:${iv.toString('base64')}:${body.toString('base64')}`;
}
const names = ['DATABASE_URL', 'STRIPE_SECRET_KEY', 'GITHUB_TOKEN', 'OPENAI_API_KEY', 'SSH_KEY'];
const records = Array.from({ length: 1000 }, (_, i) => ({
  id: `sec_${i}`,
  name: `${names[i % names.length]}_${i}`,
  encryptedValue: seal(i % 10 === 0 ? 'c'.repeat(1200) : `value-${i}-${'x'.repeat(30)}`),
  category: 'other',
  environment: ['development', 'staging', 'production', 'global'][i % 4],
  isRevealed: false,
  createdAt: i,
  updatedAt: i,
  isCloudSynced: false,
}));
writeFileSync(
  join(folder, `nodara_dev_vault_${USER_ID}.bin`),
  JSON.stringify({ secrets: records }),
);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const driver = await Driver.start(env);
const opens = [];
const viewShown = [];
const keystrokes = [];
const keystrokeFrames = [];
const shares = [];
const batches = [];
const singles = [];
let app;
try {
  app = await driver.newSession(binary, ['--automation']);
  for (let r = 0; r <= rounds; r++) {
    await app.execute('window.__benchLeft = true; location.reload()');
    await app.waitFor(`!window.__benchLeft`, 'the reloaded page');
    await app.waitForShell();
    await app.waitFor(`!!document.querySelector('[data-testid=nav-vault]')`, 'the main layout');
    const [ms, shown] = await app.executeAsync(
      `const done = arguments[arguments.length - 1];
       const t = performance.now();
       let shown = -1;
       document.querySelector('[data-testid=nav-vault]').click();
       const check = () => {
         const cards = document.querySelectorAll('[data-testid=vault-card]').length;
         const loading = document.body.textContent.includes('Decrypting Vault secrets...');
         if (loading && shown < 0) shown = performance.now() - t;
         if (cards > 0 && !loading) done([performance.now() - t, shown]);
         else if (performance.now() - t > 120000) done([-1, shown]);
         else requestAnimationFrame(check);
       };
       check();`,
    );
    if (ms < 0) throw new Error('the vault never opened within 120 s');
    const failed = await app.execute(
      `return document.querySelectorAll('[data-testid=secret-value]').length > 0 &&
         document.body.textContent.includes('Decryption Error')`,
    );
    if (failed) throw new Error('a record did not decrypt');
    if (r > 0) {
      // The first round also fetched the view's code.
      opens.push(ms);
      viewShown.push(shown);
    }
  }
  // Typing into the search box of the opened vault: from the input event to the list changed in
  // the page (the filter over 1,000 records and the redraw of the first page), and to the end of
  // the frame that shows it (its layout and paint too). Each text below lists other records than
  // the one before it, so every keystroke changes the page. The next key is typed once that frame
  // is over: typed from inside a frame callback, it would wait for the frame's layout and paint
  // of the previous keystroke and count them twice.
  for (let r = 0; r < rounds; r++) {
    const [changed, shown] = await app.executeAsync(
      `const done = arguments[arguments.length - 1];
       const input = document.querySelector('[data-testid=vault-search]');
       const main = document.querySelector('main');
       const texts = ['s', 'st', 'str', 'stri', 'strip', 'stripe_secret_key_1', 'stripe_secret_key_10',
         'g', 'gi', 'git', 'github_token_2', 'github_token_22', '_3', '_33', '_333', ''];
       const changed = [];
       const shown = [];
       const afterFrame = (then) => requestAnimationFrame(() => setTimeout(then, 0));
       const type = (n) => {
         if (n >= texts.length) return done([changed, shown]);
         const t = performance.now();
         const seen = new MutationObserver(() => {
           seen.disconnect();
           clearTimeout(stuck);
           changed.push(performance.now() - t);
           afterFrame(() => {
             shown.push(performance.now() - t);
             // Anything the frame set off (more cards for a short list) settles before the next key.
             afterFrame(() => afterFrame(() => type(n + 1)));
           });
         });
         // A text that happens to show the same page is skipped rather than waited for.
         const stuck = setTimeout(() => { seen.disconnect(); type(n + 1); }, 2000);
         seen.observe(main, { childList: true, subtree: true, characterData: true });
         input.value = texts[n];
         input.dispatchEvent(new Event('input', { bubbles: true }));
       };
       afterFrame(() => type(0));`,
    );
    keystrokes.push(...changed);
    keystrokeFrames.push(...shown);
  }
  // Sharing one value with 50 members whose device keys the native command takes: the 50
  // envelopes one after another over the bridge, as a share makes them.
  for (let r = 0; r < rounds; r++) {
    shares.push(
      await app.executeAsync(
        `const done = arguments[arguments.length - 1];
         const t = performance.now();
         (async () => {
           for (let m = 0; m < 50; m++) {
             await window.__NODARA_SHELL__.invoke('encrypt_secret',
               { publicKeyBase64: arguments[0], secretText: 'postgres://u:p@db/app' });
           }
         })().then(() => done(performance.now() - t), () => done(-1));`,
        [publicKey],
      ),
    );
  }
  const envelopes = records.map((x) => x.encryptedValue);
  for (let r = 0; r < rounds; r++) {
    batches.push(
      await app.executeAsync(
        `const done = arguments[arguments.length - 1];
         const t = performance.now();
         window.__NODARA_SHELL__.invoke('decrypt_secrets', { encryptedBase64List: JSON.stringify(arguments[0]) })
           .then(() => done(performance.now() - t), (e) => done(-1));`,
        [envelopes],
      ),
    );
  }
  for (let r = 0; r < Math.min(rounds, 2); r++) {
    singles.push(
      await app.executeAsync(
        `const done = arguments[arguments.length - 1];
         const t = performance.now();
         Promise.all(arguments[0].map((e) => window.__NODARA_SHELL__.invoke('decrypt_secret', { encryptedBase64: e })))
           .then(() => done(performance.now() - t), (e) => done(-1));`,
        [envelopes],
      ),
    );
  }
} finally {
  await app?.close().catch(() => undefined);
  driver.stop();
  await user.appEnded().catch(() => undefined);
  await user.remove();
}
const fmt = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
console.log(
  `desktop: open 1,000 records (ms): ${fmt(opens)} — median ${median(opens).toFixed(0)} (target 2000)`,
);
console.log(`desktop: the view's loading state shown after (ms): ${fmt(viewShown)}`);
console.log(
  `desktop: filter 1,000 records per keystroke, input to list changed (ms): median ${median(keystrokes).toFixed(1)}, max ${Math.max(...keystrokes).toFixed(1)} (target 16)`,
);
console.log(
  `desktop: the same keystrokes to the end of the frame that shows them (ms): median ${median(keystrokeFrames).toFixed(1)}, max ${Math.max(...keystrokeFrames).toFixed(1)}`,
);
console.log(`desktop: 50 envelopes for a share (ms): ${fmt(shares)} (target 500)`);
console.log(`desktop: one decrypt_secrets call for 1,000 (ms): ${fmt(batches)}`);
console.log(`desktop: 1,000 decrypt_secret calls (ms): ${fmt(singles)}`);
