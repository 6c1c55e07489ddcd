// Release announcements inside the real desktop host: the app started against a local companion
// service (NODARA_API_URL) through a recording relay; a staff member publishes releases through the
// service's release endpoint and the running app shows them. Needs a display and a Secret Service:
// the suite runs it under Xvfb in a private D-Bus session.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { makeUser } from '../../host/e2e/user-env.mjs';
import { relay } from './support/relay.mjs';
import {
  SESSION_CREDENTIAL,
  button,
  click,
  endDesktop,
  launchApp,
  logIn,
  quickService,
} from './support/desktop.mjs';

const OWNER = 'release-owner@example.com';
const EMAIL = 'desk-updates@example.com';
const PASSWORD = 'correct horse battery';

const BANNER = `document.querySelector('[data-testid=update-banner]')`;
const bannerText = `${BANNER}?.textContent.replace(/\\s+/g, ' ').trim()`;

describe('release announcements in the desktop app', () => {
  const service = quickService(['--owner-email', OWNER]);
  let proxy;
  let user;
  let driver;
  let app;
  let ownerToken;

  /** Stream connections the page opened (through the relay) that the service accepted. */
  const openedStreams = () =>
    proxy.seen.filter(
      (r) => r.method === 'GET' && /^\/api\/user\/stream\?/.test(r.path) && r.status === 200,
    );

  async function publish(version, channel = 'stable') {
    const answer = await service.post('/api/admin/releases', { app: version, channel }, ownerToken);
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    return answer.body.id;
  }

  async function waitUntil(check, what) {
    for (let i = 0; i < 400; i++) {
      if (check()) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`timed out after 20 s waiting for ${what}`);
  }

  before(async () => {
    await service.start();
    ownerToken = await service.verifiedAccount(OWNER, PASSWORD);
    await service.verifiedAccount(EMAIL, PASSWORD);
    proxy = await relay(service.url);
    user = makeUser({ NODARA_API_URL: proxy.url });
    ({ driver, app } = await launchApp(user.env));
    await logIn(app, EMAIL, PASSWORD);
  });

  after(async () => {
    await endDesktop({ app, driver, user, credentials: [SESSION_CREDENTIAL] });
    proxy?.server.close();
    await service.dispose();
  });

  it('shows the banner with both versions when a release is published', async () => {
    // The update service's stream and the collaboration stream.
    await waitUntil(() => openedStreams().length >= 2, 'both event streams');
    assert.equal(await app.execute(`return !!${BANNER}`), false);
    await publish('1.0.4');
    const text = await app.waitFor(
      `${bannerText}?.includes('v1.0.4') && ${bannerText}`,
      'the update banner',
    );
    assert.match(text, /^A new version of Nodara is available — v1\.0\.3 → v1\.0\.4(?!\d)/);
    assert.equal(
      await app.execute(`return ${BANNER}.querySelector('s').textContent.trim()`),
      'v1.0.3',
    );
    // This build has no publisher key: it names the package manager instead of an install button.
    assert.equal(await app.execute('return window.__NODARA_SHELL__.app.selfUpdate'), false);
    assert.match(text, /Updates are installed by your system's package manager\./);
    assert.equal(await app.execute(`return !!${button('Update & Restart')}`), false);
    // The stream address carried the ticket, never the session token.
    for (const s of openedStreams()) assert.doesNotMatch(s.path, /eyJ/);
  });

  it('opens the release notes from "What\'s new" and closes them', async () => {
    await click(app, "What's new");
    const title = await app.waitFor(
      `document.querySelector('[data-testid=whats-new] h1')?.textContent.trim()`,
      "the what's-new dialog",
    );
    assert.match(title, /^Nodara Patch Notes/);
    const notes = await app.waitFor(
      `document.querySelector('[data-testid=release-notes] h2')?.textContent.replace(/\\s+/g, ' ').trim()`,
      'the notes of a release',
    );
    assert.match(notes, /^v1\.0\.3 — /);
    const pills = await app.execute(
      `return document.querySelectorAll('[data-testid=whats-new] .pill').length`,
    );
    assert.equal(pills, 13);
    await click(app, "Close & Let's Code!");
    await app.waitFor(`!document.querySelector('[data-testid=whats-new]')`, 'the dialog to close');
  });

  it("plays the release's demo video with both caption tracks in the what's-new dialog", async () => {
    // The web view's media player reads no files from the app's own URL scheme by itself.
    await click(app, "What's new");
    const VIDEO = `document.querySelector('[data-testid=whats-new] video')`;
    const loaded = await app.waitFor(
      `${VIDEO}?.error ? { error: ${VIDEO}.error.code } : ${VIDEO}?.readyState >= HTMLMediaElement.HAVE_METADATA && ${VIDEO}`,
      'the demo video to load its metadata (or fail)',
    );
    assert.equal(
      loaded.error,
      undefined,
      `the player refused the video: ${JSON.stringify(loaded)}`,
    );
    const video = await app.execute(
      `const v = ${VIDEO};
       return { duration: v.duration, width: v.videoWidth, height: v.videoHeight,
                tracks: [...v.textTracks].map((t) => ({ language: t.language, label: t.label })) };`,
    );
    assert.ok(video.duration >= 15, `duration ${video.duration} s`);
    assert.equal(video.width, 1280);
    assert.deepEqual(video.tracks, [
      { language: 'pt-BR', label: 'Português (Brasil)' },
      { language: 'en', label: 'English' },
    ]);
    // The Brazilian Portuguese captions, marked as the default, are on without asking.
    await app.waitFor(
      `${VIDEO}.textTracks[0].mode === 'showing'`,
      'the default (pt-BR) captions to be shown',
    );
    assert.equal(await app.execute(`return ${VIDEO}.textTracks[1].mode`), 'disabled');
    // Both caption files are served and read: every track gets its cues once shown.
    const cues = await app.executeAsync(
      `const done = arguments[arguments.length - 1];
       const tracks = [...${VIDEO}.textTracks];
       for (const t of tracks) if (t.mode === 'disabled') t.mode = 'hidden';
       const counts = () => tracks.map((t) => t.cues?.length ?? 0);
       const poll = setInterval(() => {
         if (counts().every((n) => n > 0)) { clearInterval(poll); done(counts()); }
       }, 50);
       setTimeout(() => { clearInterval(poll); done(counts()); }, 20000);`,
    );
    assert.ok(
      cues.every((n) => n > 0),
      `cues per track: ${cues}`,
    );
    await click(app, "Close & Let's Code!");
    await app.waitFor(`!document.querySelector('[data-testid=whats-new]')`, 'the dialog to close');
  });

  it('reconnects both streams after a service restart and resumes without losing an event', async () => {
    const streamsWith = (id, from = 0) =>
      proxy.seen
        .slice(from)
        .filter(
          (r) =>
            r.status === 200 && r.path.startsWith('/api/user/stream?') && r.eventIds?.includes(id),
        );
    const lastBefore = await publish('1.0.5');
    await waitUntil(
      () => streamsWith(lastBefore).length >= 2,
      'both streams to receive the release',
    );
    const before = proxy.seen.length;
    await service.stop();
    await service.start();
    // Published while the app is still waiting to reconnect: only a resumed stream delivers it.
    const duringGap = await publish('1.0.6');
    await waitUntil(() => streamsWith(duringGap, before).length >= 2, 'both streams to resume');
    for (const s of streamsWith(duringGap, before))
      assert.match(s.path, new RegExp(`[?&]lastEventId=${lastBefore}(&|$)`));
    await app.waitFor(
      `${bannerText}?.includes('v1.0.6')`,
      'the banner of the release published during the restart',
    );
  });

  it('hides the banner for the rest of the run once dismissed', async () => {
    await app.execute(`${BANNER}.querySelector('button[title=Dismiss]').click()`);
    await app.waitFor(`!${BANNER}`, 'the banner to go');
    await publish('1.0.7');
    // The general settings tab shows the check's result; the banner stays away.
    await app.execute(`window.dispatchEvent(new Event('openSettings'))`);
    await app.waitFor(
      `document.body.textContent.includes('General Preferences') && document.body.textContent.includes('v1.0.7')`,
      'the check after the release to finish',
    );
    assert.equal(await app.execute(`return !!${BANNER}`), false);
  });

  it('leads from the general tab to the patch notes of the offered version', async () => {
    await click(app, "What's new in this patch?");
    const current = await app.waitFor(
      `document.querySelector('[data-tab=patch-notes] .current')?.textContent.replace(/\\s+/g, ' ').trim()`,
      'the patch-notes tab',
    );
    assert.equal(current, 'Current App: v1.0.3');
    // Opening the tab records the running version as seen.
    await app.waitFor(
      `!document.querySelector('[data-testid=unseen-release]')`,
      'the marker to go',
    );
    assert.equal(
      await app.execute(`return localStorage.getItem('nodara_last_seen_version')`),
      '1.0.3',
    );
  });
});
