import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { Release } from './release-notes';
import { LAST_SEEN_KEY, SHIPPED_RELEASE_NOTES, WhatsNewService } from './whats-new.service';

const VERSIONS = ['1.0.3', '1.0.2', '1.0.1', '1.0.0', '0.9.0'];
const release = (version: string): Release => ({
  version,
  releasedAt: '2026-01-01',
  title: `Release ${version}`,
  tagline: '',
  intro: '',
  isMajorOrMinor: false,
  authors: [],
  sections: [],
});
const SHIPPED = VERSIONS.map(release);

/** Serves the site's release notes (`remote`) and the shipped copy through a stubbed fetch. */
function setup(remote: () => Response = () => new Response('[]')) {
  const requests: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL) => {
      const url = String(input);
      requests.push(url);
      if (url === SHIPPED_RELEASE_NOTES) return new Response(JSON.stringify(SHIPPED));
      if (/\/whatsnew\.json\?_=\d+$/.test(url)) return remote();
      return new Response('', { status: 404 });
    }),
  );
  TestBed.configureTestingModule({
    providers: [{ provide: BUILD_SETTINGS, useValue: testSettings }],
  });
  return { notes: TestBed.inject(WhatsNewService), requests };
}

describe('WhatsNewService', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    // [last seen, running, unseen, missed versions, selected]
    [null, '1.0.3', true, [], '1.0.3'],
    ['1.0.0', '1.0.3', true, ['1.0.2', '1.0.1'], '1.0.3'],
    ['1.0.0', 'v1.0.2-beta', true, ['1.0.1'], '1.0.2'],
    ['0.9.0', '1.0.9', true, ['1.0.3', '1.0.2', '1.0.1', '1.0.0'], '1.0.3'],
    ['1.0.3', '1.0.3', false, [], '1.0.3'],
    ['1.0.3', '1.0.3-beta', false, [], '1.0.3'],
    ['1.0.4', '1.0.3', false, [], '1.0.3'],
    ['1.0.2', '1.0.1', false, [], '1.0.3'],
  ] as const)(
    'seen %s, running %s: unseen %s, missed %j, showing %s',
    async (seen, running, unseen, missed, selected) => {
      if (seen) localStorage.setItem(LAST_SEEN_KEY, seen);
      const { notes } = setup();
      notes.selectVersion('1.0.3');
      await notes.checkOnStartup(running);
      expect(notes.hasUnseenRelease()).toBe(unseen);
      expect(notes.missedVersions()).toEqual(missed);
      expect(notes.activeRelease()?.version).toBe(selected);
      expect(notes.isOpen()).toBe(false);
    },
  );

  it('ignores the version while it is unknown', async () => {
    const { notes } = setup();
    await notes.checkOnStartup('…');
    await notes.checkOnStartup('');
    expect(notes.hasUnseenRelease()).toBe(false);
  });

  it.each([
    // [running, explicit version, stored]
    ['1.0.3-beta', undefined, '1.0.3'],
    ['v1.0.2', undefined, '1.0.2'],
    [null, '1.0.1', '1.0.1'],
  ])('dismissing while running %s (given %s) stores %s as seen', async (running, given, stored) => {
    const { notes } = setup();
    await notes.loadReleases();
    await notes.checkOnStartup('1.0.3');
    notes.open(given);
    expect(notes.isOpen()).toBe(true);
    notes.close(true, running ?? given);
    expect(notes.isOpen()).toBe(false);
    expect(localStorage.getItem(LAST_SEEN_KEY)).toBe(stored);
    expect(notes.hasUnseenRelease()).toBe(false);
  });

  it('marks the selected release seen when no version is given, and closing without marking keeps it unseen', async () => {
    const { notes } = setup();
    await notes.checkOnStartup('1.0.3');
    notes.open('1.0.1');
    notes.close(false);
    expect(notes.hasUnseenRelease()).toBe(true);
    expect(localStorage.getItem(LAST_SEEN_KEY)).toBeNull();
    notes.markSeen();
    expect(localStorage.getItem(LAST_SEEN_KEY)).toBe('1.0.1');
  });

  it('uses the site list when it has releases', async () => {
    const { notes, requests } = setup(() => new Response(JSON.stringify([release('2.0.0')])));
    await notes.loadReleases();
    expect(notes.releases().map((r) => r.version)).toEqual(['2.0.0']);
    expect(notes.activeRelease()?.version).toBe('2.0.0');
    expect(requests).not.toContain(SHIPPED_RELEASE_NOTES);
  });

  it.each([
    ['a file that is not a list', () => new Response('{"version":"2.0.0"}')],
    ['an empty list', () => new Response('[]')],
    ['an error status', () => new Response('', { status: 500 })],
    [
      'a failed request',
      () => {
        throw new TypeError('network down');
      },
    ],
  ])('falls back to the shipped copy for %s', async (_what, remote) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { notes } = setup(remote);
    await notes.loadReleases();
    expect(notes.releases().map((r) => r.version)).toEqual(VERSIONS);
    expect(notes.latestRelease()?.version).toBe('1.0.3');
    if (warn.mock.calls.length) {
      expect(warn.mock.calls[0][0]).toBe(
        '[WhatsNewService] Remote fetch failed, using local asset fallback:',
      );
    }
  });

  it('loads once while a load runs and not again once it has a list', async () => {
    const { notes, requests } = setup();
    await Promise.all([notes.loadReleases(), notes.loadReleases()]);
    await notes.loadReleases();
    expect(requests.filter((r) => r === SHIPPED_RELEASE_NOTES).length).toBe(1);
  });
});
