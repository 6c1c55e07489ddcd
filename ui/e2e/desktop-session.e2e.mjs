// The session token inside the real desktop host: kept in the OS credential store (a real
// gnome-keyring), never in a file, moved out of an older plain store file, restored at restart.
// Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { binary, filesContaining, makeUser } from '../../host/e2e/user-env.mjs';
import { Driver } from '../../host/e2e/webdriver.mjs';
import {
  SESSION_CREDENTIAL,
  button,
  click,
  endDesktop,
  openApp,
  shownUser,
} from './support/desktop.mjs';

const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const EMAIL = 'desk@example.com';
const TOKEN = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url({ sub: 'desk-1', email: EMAIL, provider: 'local' })}.c2lnbmF0dXJl`;

const user = makeUser();
const { root, env, appEnded } = user;
const dataFolder = join(env.XDG_DATA_HOME, 'dev.nodara.app');
const sessionFile = join(dataFolder, 'nodara_auth.bin');

describe('session token in the desktop host', () => {
  let driver;
  let app;

  before(async () => {
    if (!existsSync(binary)) throw new Error(`desktop host not built: ${binary}`);
    driver = await Driver.start(env);
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
  });

  async function launch() {
    app = await openApp(driver);
  }

  async function restart() {
    await app.close();
    await appEnded();
    await launch();
  }

  it('moves a token from an older plain store file into the credential store', async () => {
    mkdirSync(dataFolder, { recursive: true });
    writeFileSync(
      sessionFile,
      JSON.stringify({
        jwt_token: TOKEN,
        current_user: {
          id: 'desk-1',
          email: EMAIL,
          name: '',
          avatarUrl: null,
          provider: 'local',
          globalRole: 'user',
        },
      }),
    );
    await launch();
    assert.equal(await shownUser(app), EMAIL);
    await app.waitFor(`!document.body.textContent.includes('Booting')`, 'boot');

    const stored = await app.call('shell.plugin("credentials", "get", { name: arguments[0] })', [
      SESSION_CREDENTIAL,
    ]);
    assert.deepEqual(stored, { ok: true, value: TOKEN });
    for (let i = 0; i < 100 && readFileSync(sessionFile, 'utf8').includes(TOKEN); i++)
      await sleep(50);
    assert.ok(
      !readFileSync(sessionFile, 'utf8').includes(TOKEN),
      'the token was still in the store file 5 s after it reached the credential store',
    );
    const file = JSON.parse(readFileSync(sessionFile, 'utf8'));
    assert.equal(file.jwt_token, undefined);
    assert.equal(file.current_user.id, 'desk-1');
    assert.deepEqual(filesContaining(root, TOKEN), []);
  });

  it('restores the session after a restart from the credential store', async () => {
    await restart();
    assert.equal(await shownUser(app), EMAIL);
    assert.deepEqual(filesContaining(root, TOKEN), []);
  });

  it('logging out removes the token from the credential store and the user from the file', async () => {
    await click(app, 'Log Out');
    await app.waitFor(`!!${button('Log in')}`, 'the login page');
    const stored = await app.call('shell.plugin("credentials", "get", { name: arguments[0] })', [
      SESSION_CREDENTIAL,
    ]);
    assert.deepEqual(stored, { ok: true, value: null });
    assert.equal(JSON.parse(readFileSync(sessionFile, 'utf8')).current_user, undefined);

    await restart();
    await app.waitFor(`!!${button('Log in')}`, 'the login page after restart');
  });
});
