// The navigation settings inside the desktop host (the tab exists only there): hiding an item,
// dragging one to another place, capturing a shortcut and refusing a taken one, all kept across a
// reload. The session is restored from a stored token, so no service is needed.
// Needs a display and a Secret Service: the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { binary, makeUser } from '../../host/e2e/user-env.mjs';
import { SESSION_CREDENTIAL, endDesktop, launchApp, reloadPage } from './support/desktop.mjs';

const b64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const EMAIL = 'nav@example.com';
const TOKEN = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url({ sub: 'nav-1', email: EMAIL, provider: 'local' })}.c2lnbmF0dXJl`;

const user = makeUser();
const dataFolder = join(user.env.XDG_DATA_HOME, 'dev.nodara.app');

// The sidebar's item ids in order, as the page shows them.
const SIDEBAR = `[...document.querySelectorAll('app-sidebar .items [data-testid^=nav-]')].map((b) => b.dataset.testid.slice(4))`;
const ROWS = `[...document.querySelectorAll('[data-testid^=nav-row-]')].map((r) => r.dataset.testid.slice(8))`;

describe('navigation settings in the desktop host', () => {
  let driver;
  let app;

  before(async () => {
    if (!existsSync(binary)) throw new Error(`desktop host not built: ${binary}`);
    mkdirSync(dataFolder, { recursive: true });
    writeFileSync(
      join(dataFolder, 'nodara_auth.bin'),
      JSON.stringify({
        jwt_token: TOKEN,
        current_user: {
          id: 'nav-1',
          email: EMAIL,
          name: 'Nav',
          avatarUrl: null,
          provider: 'local',
          globalRole: 'user',
        },
      }),
    );
    ({ driver, app } = await launchApp(user.env));
    await app.waitFor(`!!document.querySelector('app-sidebar')`, 'the main layout');
  });

  after(async () => {
    // The keyring is shared by every file of the suite: leave no session behind.
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
  });

  const clickTestId = (id) =>
    app.waitFor(
      `(() => { const b = document.querySelector('[data-testid="${id}"]'); b?.click(); return !!b; })()`,
      id,
    );

  // A real pointer drag through WebDriver: press on the grip, glide in small steps onto the
  // target row (CDK sorts as the pointer crosses each row), rest there, release.
  async function drag(fromId, toId) {
    const [x, y0, y1] = await app.execute(
      `const grip = document.querySelector('[data-testid="nav-row-' + arguments[0] + '"] .grip');
       const target = document.querySelector('[data-testid="nav-row-' + arguments[1] + '"]');
       grip.scrollIntoView({ block: 'center' });
       const g = grip.getBoundingClientRect();
       const t = target.getBoundingClientRect();
       return [Math.round(g.left + g.width / 2), Math.round(g.top + g.height / 2),
               Math.round(t.top + t.height / 2 + (t.top > g.top ? 4 : -4))];`,
      [fromId, toId],
    );
    const move = (y, duration = 20) => ({
      type: 'pointerMove',
      duration,
      origin: 'viewport',
      x,
      y,
    });
    const steps = Array.from({ length: 16 }, (_, i) =>
      move(Math.round(y0 + ((y1 - y0) * (i + 1)) / 16)),
    );
    await app.cmd('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            move(y0, 0),
            { type: 'pointerDown', button: 0 },
            move(y0 + (y1 > y0 ? 8 : -8), 50),
            ...steps,
            { type: 'pause', duration: 150 },
            move(y1, 50),
            { type: 'pointerUp', button: 0 },
          ],
        },
      ],
    });
    await app.cmd('DELETE', '/actions');
  }

  const press = (testId, init) =>
    app.execute(
      `const b = document.querySelector('[data-testid="' + arguments[0] + '"]');
       b.focus();
       b.click();
       b.dispatchEvent(new KeyboardEvent('keydown', Object.assign({ bubbles: true, cancelable: true }, arguments[1])));`,
      [testId, init],
    );

  it('hides, reorders and captures shortcuts, and keeps them across a reload', async () => {
    await clickTestId('nav-settings');
    await clickTestId('settings-tab-navigation');
    await clickTestId('nav-edit');
    await app.waitFor(
      `document.querySelector('[data-testid=nav-edit]').textContent.trim() === 'Done'`,
      'edit mode',
    );

    await clickTestId('toggle-docker');
    await app.waitFor(`!${SIDEBAR}.includes('docker')`, 'docker hidden from the sidebar');

    await drag('vault', 'git');
    await app.waitFor(`${ROWS}.indexOf('vault') === 1`, 'vault dragged before git');
    assert.deepEqual((await app.execute(`return ${ROWS}`)).slice(-2), ['feedback', 'settings']);

    await press('shortcut-git', { key: 'G', ctrlKey: true, altKey: true });
    await app.waitFor(
      `document.querySelector('[data-testid=shortcut-git]').textContent.trim() === 'CTRL ALT G'`,
      'the captured shortcut',
    );
    await press('shortcut-toolbox', { key: 'V', ctrlKey: true, shiftKey: true });
    await app.waitFor(
      `document.body.textContent.includes('Shortcut "CTRL SHIFT V" is already assigned to "Dev Vault".')`,
      'the conflict toast',
    );
    assert.equal(
      await app.execute(
        `return document.querySelector('[data-testid=shortcut-toolbox]').textContent.trim()`,
      ),
      'Set shortcut',
    );

    const before = await app.execute(`return ${SIDEBAR}`);
    await reloadPage(app);
    // The sidebar element exists before its items are drawn: wait for the items themselves.
    const after = await app.waitFor(
      `(() => { const ids = ${SIDEBAR}; return ids.length ? ids : null; })()`,
      "the sidebar's items after the reload",
    );
    assert.deepEqual(after, before);
    assert.ok(!before.includes('docker'));
    assert.equal(before.indexOf('vault') < before.indexOf('git'), true);

    // The captured shortcut opens its view.
    await app.execute(
      `document.dispatchEvent(new KeyboardEvent('keydown', { key: 'g', ctrlKey: true, altKey: true, bubbles: true, cancelable: true }))`,
    );
    await app
      .waitFor(
        `document.querySelector('[data-testid=view]')?.dataset.view === 'git'`,
        'the git view',
      )
      .catch(async (e) => {
        // Say where the app was instead: another view, the placeholder, or a failed chunk.
        const seen = await app.execute(
          `return JSON.stringify({
             view: document.querySelector('[data-testid=view]')?.dataset.view ?? null,
             loading: document.querySelector('[data-testid=view-loading]')?.textContent.trim() ?? null,
             alert: document.querySelector('app-view-host [role=alert]')?.textContent.trim() ?? null,
           })`,
        );
        throw new Error(`${e.message}; the app showed ${seen}`);
      });
  });
});
