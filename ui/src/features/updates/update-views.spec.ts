import { provideHttpClient } from '@angular/common/http';
import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { UserProfileStore } from '../profile';
import { GeneralSettings, OPEN_SETTINGS_TAB_EVENT } from './general-settings';
import { PatchNotesBody } from './patch-notes-body';
import { Release } from './release-notes';
import { UpdateBanner } from './update-banner';
import { UpdateService } from './update.service';
import { WhatsNewModal } from './whats-new-modal';
import { WhatsNewService } from './whats-new.service';

const RELEASE: Release = {
  version: '1.0.4',
  releasedAt: '2026-12-01',
  title: 'Safe Words',
  tagline: 'Tagline',
  intro: 'Intro with **bold** <img src="x" onerror="window.__pwned = true"> text',
  isMajorOrMinor: false,
  authors: [
    { id: 'a', name: 'mara', handle: '@mara', role: '', avatarColor: '#123456' },
    { id: 'b', name: '', handle: '@anon', role: '', avatarColor: '#654321' },
  ],
  dialogue: [{ author: 'Tiago', text: 'Hi' }],
  sections: [
    {
      category: 'fixes',
      badge: 'Bug Fixes',
      color: 'green',
      items: [
        {
          name: 'Item',
          author: '@mara',
          context: 'Why',
          description:
            '<script>window.__pwned = true</script><a href="javascript:alert(1)">link</a>',
        },
      ],
    },
  ],
};

function setup() {
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response(JSON.stringify([RELEASE]))),
  );
  TestBed.configureTestingModule({
    providers: [
      { provide: BUILD_SETTINGS, useValue: testSettings },
      provideHttpClient(),
      provideHttpClientTesting(),
    ],
  });
  return { updates: TestBed.inject(UpdateService), notes: TestBed.inject(WhatsNewService) };
}

const text = (el: Element) => el.textContent!.replace(/\s+/g, ' ').trim();
const button = (root: Element, label: string) =>
  [...root.querySelectorAll('button')].find((b) => text(b) === label) as HTMLButtonElement;

describe('update views', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('shows the banner with both versions until it is dismissed for the run', async () => {
    const { updates, notes } = setup();
    const fixture = TestBed.createComponent(UpdateBanner);
    const root = fixture.nativeElement as HTMLElement;
    await fixture.whenStable();
    expect(root.querySelector('[data-testid=update-banner]')).toBeNull();

    updates.latestVersion.set('1.0.4-beta');
    updates.status.set('available');
    await fixture.whenStable();
    const banner = root.querySelector('[data-testid=update-banner]')!;
    expect(text(banner)).toContain('A new version of Nodara is available — v1.0.3');
    expect(text(banner.querySelector('s')!)).toBe('v1.0.3');
    expect(text(banner.querySelector('.to')!)).toBe('v1.0.4 Beta');
    expect(button(root, 'Update & Restart').disabled).toBe(false);

    button(root, "What's new").click();
    expect(notes.isOpen()).toBe(true);
    expect(notes.selectedVersion()).toBe('1.0.4-beta');

    updates.installStatus.set('downloading');
    await fixture.whenStable();
    expect(button(root, 'Downloading...').disabled).toBe(true);
    updates.installStatus.set('installing');
    await fixture.whenStable();
    expect(button(root, 'Installing...').disabled).toBe(true);

    (root.querySelector('button[title=Dismiss]') as HTMLButtonElement).click();
    await fixture.whenStable();
    expect(root.querySelector('[data-testid=update-banner]')).toBeNull();
    // A later check finding the same update keeps it hidden for this run.
    updates.status.set('checking');
    updates.status.set('available');
    await fixture.whenStable();
    expect(root.querySelector('[data-testid=update-banner]')).toBeNull();
  });

  it('names the package manager instead of offering an install that can only fail', async () => {
    const { updates } = setup();
    updates.installsUpdates.set(false);
    updates.latestVersion.set('1.0.4');
    updates.status.set('available');
    const fixture = TestBed.createComponent(UpdateBanner);
    await fixture.whenStable();
    const root = fixture.nativeElement as HTMLElement;
    expect(button(root, 'Update & Restart')).toBeUndefined();
    expect(text(root)).toContain("Updates are installed by your system's package manager.");
  });

  it('renders release notes as Markdown with nothing that can run', async () => {
    const { notes } = setup();
    await notes.loadReleases();
    const fixture = TestBed.createComponent(PatchNotesBody);
    await fixture.whenStable();
    const root = fixture.nativeElement as HTMLElement;
    expect(root.querySelector('.intro strong')?.textContent).toBe('bold');
    expect(root.querySelector('script')).toBeNull();
    expect(root.querySelector('[onerror]')).toBeNull();
    expect(root.querySelector('a')?.getAttribute('href')).toBeNull();
    expect([...root.querySelectorAll('.author .badge')].map(text)).toEqual(['M', '?']);
    expect(text(root.querySelector('.banter')!)).toContain('Tiago: "Hi"');
    expect(text(root.querySelector('.context')!)).toBe('Dev Context: "Why"');
    expect((window as { __pwned?: boolean }).__pwned).toBeUndefined();
  });

  it('records the running version as seen when the dialog is dismissed from its backdrop', async () => {
    // The dialog's body is a deferred block: its chunk is resolved before the dialog is made.
    TestBed.configureTestingModule({ imports: [WhatsNewModal] });
    await TestBed.compileComponents();
    const { notes } = setup();
    await notes.checkOnStartup('1.0.4');
    notes.open();
    const fixture = TestBed.createComponent(WhatsNewModal);
    fixture.componentRef.setInput('runningVersion', '1.0.4-beta');
    await fixture.whenStable();
    const root = fixture.nativeElement as HTMLElement;
    expect(text(root)).toContain('Nodara Patch Notes');
    (root.querySelector('.backdrop') as HTMLElement).click();
    expect(notes.isOpen()).toBe(false);
    expect(notes.hasUnseenRelease()).toBe(false);
    expect(localStorage.getItem('nodara_last_seen_version')).toBe('1.0.4');
  });

  it('offers the update in the general tab and asks the settings view for the patch notes', async () => {
    const { updates, notes } = setup();
    updates.latestStableVersion.set('1.0.4');
    updates.latestVersion.set('1.0.4');
    updates.status.set('available');
    const fixture = TestBed.createComponent(GeneralSettings);
    await fixture.whenStable();
    const root = fixture.nativeElement as HTMLElement;
    expect(text(root.querySelector('.available')!)).toMatch(
      /^New version available!\s*v1\.0\.3 → v1\.0\.4/,
    );
    expect([...root.querySelectorAll('.versions .value')].map(text)).toEqual([
      'v1.0.3',
      'v1.0.4',
      'v...',
    ]);
    const asked: unknown[] = [];
    root.parentElement!.addEventListener(OPEN_SETTINGS_TAB_EVENT, (e) =>
      asked.push((e as CustomEvent).detail),
    );
    button(root, "What's new in this patch?").click();
    expect(asked).toEqual(['patch-notes']);
    expect(notes.selectedVersion()).toBe('1.0.4');
    expect(button(root, 'Open download page instead')).toBeUndefined();
    updates.installStatus.set('error');
    await fixture.whenStable();
    expect(button(root, 'Open download page instead')).toBeDefined();
  });

  it("binds the beta switch to the profile's beta-tester flag", async () => {
    setup();
    const fixture = TestBed.createComponent(GeneralSettings);
    await fixture.whenStable();
    const root = fixture.nativeElement as HTMLElement;
    const toggle = root.querySelector('[role=switch]') as HTMLButtonElement;
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    toggle.click();
    await fixture.whenStable();
    expect(TestBed.inject(UserProfileStore).profile().isBetaTester).toBe(true);
    expect(toggle.getAttribute('aria-checked')).toBe('true');
  });
});
