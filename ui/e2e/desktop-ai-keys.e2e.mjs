// AI provider keys inside the real desktop host: a plain value found in an older profile file is
// moved into the OS credential store (a real gnome-keyring) on first load, and a key added in the
// AI settings dialog goes there too; no file under the app's folders ever holds a key value.
// Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, filesContaining, makeUser } from '../../host/e2e/user-env.mjs';
import { SESSION_CREDENTIAL, click, endDesktop, launchApp, shownUser } from './support/desktop.mjs';

const USER_ID = 'desk-ai';
const EMAIL = 'desk-ai@example.com';
const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const TOKEN = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url({ sub: USER_ID, email: EMAIL, provider: 'local' })}.c2lnbmF0dXJl`;
const OLD_VALUE = 'sk-old-plain-value-7d1f0c';
const NEW_VALUE = 'gsk-typed-in-dialog-93ab42';
const credentialOf = (keyId) => `nodara_ai_key_${USER_ID}_${keyId}`;

const user = makeUser();
const { root, env } = user;
const dataFolder = join(env.XDG_DATA_HOME, 'dev.nodara.app');
const profileFile = join(dataFolder, `nodara_user_profile_${USER_ID}.bin`);

describe('AI key values in the desktop host', () => {
  let driver;
  let app;
  const created = [credentialOf('key-old'), SESSION_CREDENTIAL];

  before(async () => {
    if (!existsSync(binary)) throw new Error(`desktop host not built: ${binary}`);
    mkdirSync(dataFolder, { recursive: true });
    writeFileSync(
      join(dataFolder, 'nodara_auth.bin'),
      JSON.stringify({
        jwt_token: TOKEN,
        current_user: {
          id: USER_ID,
          email: EMAIL,
          name: 'Desk',
          avatarUrl: null,
          provider: 'local',
          globalRole: 'user',
        },
      }),
    );
    writeFileSync(
      profileFile,
      JSON.stringify({
        profile: {
          name: 'Desk',
          aiSettings: {
            provider: 'openai',
            apiKeys: [{ id: 'key-old', name: 'Old Key', provider: 'openai', key: OLD_VALUE }],
            activeKeyIds: ['key-old'],
            activeKeyMode: 'priority',
          },
        },
      }),
    );
    ({ driver, app } = await launchApp(env, { credentials: created }));
    assert.equal(await shownUser(app), EMAIL);
  });

  after(async () => {
    const ids = await app
      ?.execute(
        `return JSON.parse(localStorage.getItem('nodara-user-profile_' + arguments[0]) ?? '{}')
           .aiSettings?.apiKeys?.map((k) => k.id) ?? []`,
        [USER_ID],
      )
      .catch(() => []);
    await endDesktop({
      app,
      driver,
      user,
      credentials: [...created, ...(ids ?? []).map(credentialOf)],
    });
  });

  const keyringValue = async (name) => {
    const answer = await app.call('shell.plugin("credentials", "get", { name: arguments[0] })', [
      name,
    ]);
    assert.equal(answer.ok, true, answer.error);
    return answer.value;
  };

  it('moves a plain value of an older profile into the keyring on first load', async () => {
    for (let i = 0; i < 200 && (await keyringValue(credentialOf('key-old'))) !== OLD_VALUE; i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.equal(await keyringValue(credentialOf('key-old')), OLD_VALUE);
    for (let i = 0; i < 200 && readFileSync(profileFile, 'utf8').includes(OLD_VALUE); i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.deepEqual(filesContaining(root, OLD_VALUE), []);
    const stored = JSON.parse(readFileSync(profileFile, 'utf8')).profile.aiSettings.apiKeys;
    assert.deepEqual(stored, [{ id: 'key-old', name: 'Old Key', provider: 'openai' }]);
  });

  it('keeps a key typed into the AI settings dialog in the keyring only', async () => {
    await app.waitFor(
      `(() => { const b = document.querySelector('[data-testid=nav-settings]'); b?.click(); return !!b; })()`,
      'the settings entry',
    );
    await app.waitFor(
      `(() => { const b = document.querySelector('[data-testid=settings-tab-integrations]'); b?.click(); return !!b; })()`,
      'the integrations tab',
    );
    await click(app, 'Manage Keys');
    await app.waitFor(
      `!!document.querySelector('app-ai-settings-modal [data-testid=ai-key-value]')`,
      'the AI settings dialog',
    );
    await app.execute(
      `const modal = document.querySelector('app-ai-settings-modal');
       const provider = modal.querySelector('[data-testid=ai-provider]');
       provider.value = 'groq';
       provider.dispatchEvent(new Event('change', { bubbles: true }));
       const name = modal.querySelector('[data-testid=ai-key-name]');
       name.value = 'Fast Groq';
       name.dispatchEvent(new Event('input', { bubbles: true }));
       const value = modal.querySelector('[data-testid=ai-key-value]');
       value.value = arguments[0];
       value.dispatchEvent(new Event('input', { bubbles: true }));
       modal.querySelector('[data-testid=ai-save-key]').click();`,
      [NEW_VALUE],
    );
    await app.waitFor(
      `[...document.querySelectorAll('app-ai-settings-modal [data-testid=ai-key]')].some((li) => li.textContent.includes('Fast Groq'))`,
      'the new key in the list',
    );
    const ids = await app.waitFor(
      `(() => { const p = JSON.parse(localStorage.getItem('nodara-user-profile_' + ${JSON.stringify(USER_ID)}) ?? '{}');
         const k = p.aiSettings?.apiKeys?.find((x) => x.name === 'Fast Groq'); return k ? [k.id] : null; })()`,
      'the new key in the profile',
    );
    assert.equal(await keyringValue(credentialOf(ids[0])), NEW_VALUE);
    assert.deepEqual(filesContaining(root, NEW_VALUE), []);
    assert.ok(!readFileSync(profileFile, 'utf8').includes(NEW_VALUE));
    const mirror = await app.execute('return JSON.stringify({ ...localStorage })');
    assert.ok(!mirror.includes(NEW_VALUE), 'the key value reached browser storage');
  });
});
