import { TestBed } from '@angular/core/testing';
import { signal } from '@angular/core';
import { AuthService } from '../../../core/auth/auth.service';
import { NativeService } from '../../../core/native/native.service';
import { ToastService } from '../../../core/toast/toast.service';
import { installFakeShell } from '../../../testing/fake-shell';
import { LayoutService } from '../layout/layout.service';
import { ModalCoordinator } from '../layout/modal-coordinator';
import { DEEP_LINK_TARGETS, LinkedProject } from './deep-link-targets';
import { linksInPayload, loggableLink, normalizeLink, parseLink } from './deep-link-parse';
import { DeepLinkService } from './deep-link.service';

describe('deep-link payloads', () => {
  it.each([
    ['a list', ['/usr/bin/nodara', 'nodara://open?project=a'], ['nodara://open?project=a']],
    ['an args object', { args: ['x', '"nodara://run?project=b"'] }, ['nodara://run?project=b']],
    ['a single string', "'NODARA://docker'", ['NODARA://docker']],
    ['text around the link', ['--url=nodara:clone?url=u trailing'], ['nodara:clone?url=u']],
    [
      'non-strings skipped',
      [42, null, { a: 1 }, 'nodara://stop?project=c'],
      ['nodara://stop?project=c'],
    ],
    [
      'one of each distinct link',
      ['nodara://docker', 'nodara://docker', 'nodara://open'],
      ['nodara://docker', 'nodara://open'],
    ],
    [
      'single quotes inside a link kept',
      ["nodara://api-client/import?curl=curl%20'http://h/a'%20-d%20'x'"],
      ["nodara://api-client/import?curl=curl%20'http://h/a'%20-d%20'x'"],
    ],
    ['nothing usable', { other: 1 }, []],
    ['a number', 7, []],
  ])('%s', (_, payload, links) => {
    expect(linksInPayload(payload)).toEqual(links);
  });

  it.each([
    ['nodara:open?project=a', 'nodara://open?project=a'],
    ['NODARA:docker', 'nodara://docker'],
    ['nodara://open', 'nodara://open'],
  ])('rewrites %s', (link, rewritten) => {
    expect(normalizeLink(link)).toBe(rewritten);
  });

  it.each([
    ['nodara://auth/callback?token=t', 'auth/callback', { token: 't' }],
    ['nodara:///docker/action/', 'docker/action', {}],
    [
      'nodara://api-client/import?curl=curl%20-X%20GET%20x',
      'api-client/import',
      { curl: 'curl -X GET x' },
    ],
    ['nodara://OPEN-IDE?project=p&ide=zed#frag', 'open-ide', { project: 'p', ide: 'zed' }],
  ])('parses %s', (link, action, params) => {
    const parsed = parseLink(link);
    expect(parsed.action).toBe(action);
    expect(Object.fromEntries(parsed.params)).toEqual(params);
  });

  it('never puts a sign-in token into a loggable form', () => {
    expect(loggableLink('nodara://auth/callback?token=secret')).not.toContain('secret');
    expect(loggableLink('nodara:auth/callback/?token=secret')).not.toContain('secret');
  });
});

describe('DeepLinkService', () => {
  const projects: LinkedProject[] = [
    {
      id: 'p1',
      name: 'Alpha',
      path: '/src/alpha',
      repoUrl: 'https://github.com/o/Alpha.git',
      workspaceId: 'w2',
    },
  ];
  let auth: {
    completeDeepLinkSignIn: ReturnType<typeof vi.fn>;
    handleOAuthCallback: ReturnType<typeof vi.fn>;
    currentUser: ReturnType<typeof signal>;
  };
  let targets: {
    projects: () => LinkedProject[];
    workspaceExists: (id: string) => boolean;
    setActiveWorkspace: ReturnType<typeof vi.fn<(id: string) => void>>;
    runProject: ReturnType<typeof vi.fn<(p: LinkedProject) => Promise<void> | void>>;
    stopProject: ReturnType<typeof vi.fn<(p: LinkedProject) => void>>;
    importCurl: ReturnType<typeof vi.fn<(curl: string) => void>>;
  };
  let native: { openInIde: ReturnType<typeof vi.fn> };

  function setUp(): DeepLinkService {
    auth = {
      completeDeepLinkSignIn: vi.fn(async () => false),
      handleOAuthCallback: vi.fn(async () => undefined),
      currentUser: signal(null),
    };
    native = { openInIde: vi.fn(async () => 'ok') };
    targets = {
      projects: () => projects,
      workspaceExists: (id) => id === 'w2',
      setActiveWorkspace: vi.fn(),
      runProject: vi.fn(),
      stopProject: vi.fn(),
      importCurl: vi.fn(),
    };
    TestBed.configureTestingModule({
      providers: [
        { provide: AuthService, useValue: auth },
        { provide: NativeService, useValue: native },
        { provide: DEEP_LINK_TARGETS, useValue: targets },
      ],
    });
    return TestBed.inject(DeepLinkService);
  }
  const toasts = () =>
    TestBed.inject(ToastService)
      .toasts()
      .map((t) => [t.kind, t.title, t.message]);
  const view = () => TestBed.inject(LayoutService).activeView();

  afterEach(() => {
    delete window.__NODARA_SHELL__;
    window.history.replaceState(null, '', '/');
  });

  it.each([
    ['nodara://docker', 'docker', ['info', 'Docker Dashboard', 'Navigated to Docker Dashboard']],
    [
      'nodara:docker/action',
      'docker',
      ['info', 'Docker Dashboard', 'Navigated to Docker Dashboard'],
    ],
    [
      'nodara://api-client/import?curl=curl%20x',
      'api-client',
      ['success', 'cURL Imported', 'Request populated from Nodara Companion.'],
    ],
    [
      'nodara://open?project=alpha',
      'workspaces',
      ['info', 'Project Revealed', 'Switched to Alpha'],
    ],
    [
      'nodara://clone?url=https://github.com/o/alpha.git',
      'workspaces',
      ['info', 'Project Exists', '"Alpha" is already in your workspace.'],
    ],
    [
      'nodara://clone?url=https://github.com/o/beta.git&name=Beta',
      'workspaces',
      ['info', 'Clone Repository', 'Configuring clone for Beta'],
    ],
    [
      'nodara://clone?url=https://github.com/o/gamma.git',
      'workspaces',
      ['info', 'Clone Repository', 'Configuring clone for https://github.com/o/gamma.git'],
    ],
    ['nodara://clone', 'home', ['error', 'Clone Failed', 'No repository URL was provided.']],
    ['nodara://run?project=p1', 'home', ['success', 'Project Started', 'Started Alpha']],
    ['nodara://stop?project=ALPHA', 'home', ['info', 'Project Stopped', 'Stopped Alpha']],
    ['nodara://open-ide?project=p1', 'home', ['success', 'IDE Opened', 'Opening Alpha in vscode']],
  ])('%s → view %s and its toast', async (link, expectedView, toast) => {
    const service = setUp();
    await service.handleDeepLink(link);
    expect(view()).toBe(expectedView);
    expect(toasts()).toEqual([toast]);
  });

  it('acts on the targets: import, workspace, run, stop, IDE and the prefilled project modal', async () => {
    const service = setUp();
    await service.handleDeepLink('nodara://api-client/import?curl=curl%20-X%20POST%20u');
    expect(targets.importCurl).toHaveBeenCalledWith('curl -X POST u');
    await service.handleDeepLink('nodara://clone?url=https://h/o/new-repo.git&workspace=w2');
    expect(targets.setActiveWorkspace).toHaveBeenCalledWith('w2');
    const modals = TestBed.inject(ModalCoordinator);
    expect(modals.showProjectModal()).toBe(true);
    expect(modals.initialProjectValues()).toEqual({
      repoUrl: 'https://h/o/new-repo.git',
      name: 'new-repo',
      type: 'remote',
    });
    await service.handleDeepLink('nodara://run?project=Alpha');
    await service.handleDeepLink('nodara://stop?project=Alpha');
    expect(targets.runProject).toHaveBeenCalledWith(projects[0]);
    expect(targets.stopProject).toHaveBeenCalledWith(projects[0]);
    await service.handleDeepLink('nodara://open-ide?project=Alpha&ide=zed');
    expect(native.openInIde).toHaveBeenCalledWith('/src/alpha', 'zed');
  });

  it('handles a link once within 2500 ms, again after', async () => {
    const service = setUp();
    let clock = 10_000;
    service.now = () => clock;
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    await service.handlePayload(['nodara://run?project=p1', 'nodara:run?project=p1']);
    clock += 2499;
    await service.handleDeepLink('nodara://run?project=p1');
    expect(targets.runProject).toHaveBeenCalledTimes(1);
    expect(info).toHaveBeenCalledWith(
      '[DeepLinkService] Suppressed duplicate deep-link within 2500ms:',
      'nodara://run?project=p1',
    );
    clock += 1;
    await service.handleDeepLink('nodara://run?project=p1');
    expect(targets.runProject).toHaveBeenCalledTimes(2);
    info.mockRestore();
  });

  it('completes a sign-in only through the pending-sign-in check and never logs the token', async () => {
    const service = setUp();
    const logs = [
      vi.spyOn(console, 'info'),
      vi.spyOn(console, 'warn'),
      vi.spyOn(console, 'error'),
    ].map((s) => s.mockImplementation(() => undefined));
    await service.handleDeepLink('nodara://auth/callback?token=tok-secret');
    expect(auth.completeDeepLinkSignIn).toHaveBeenCalledWith('tok-secret');
    expect(auth.handleOAuthCallback).not.toHaveBeenCalled();
    const logged = JSON.stringify(logs.flatMap((s) => s.mock.calls));
    expect(logged).not.toContain('tok-secret');
    logs.forEach((s) => s.mockRestore());
  });

  it('logs an unknown action and survives a failing target', async () => {
    const service = setUp();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await service.handleDeepLink('nodara://launch-rockets');
    expect(warn).toHaveBeenCalledWith(
      '[DeepLinkService] Unrecognized custom scheme action:',
      'launch-rockets',
    );
    targets.runProject.mockRejectedValueOnce(new Error('boom'));
    await expect(service.handleDeepLink('nodara://run?project=p1&n=2')).resolves.toBeUndefined();
    expect(error).toHaveBeenCalled();
    warn.mockRestore();
    error.mockRestore();
  });

  it('reads start-up links, new links and second launches from the desktop shell', async () => {
    const shell = installFakeShell();
    shell.handlers['deep-link.get_current'] = () => ['nodara://run?project=p1'];
    setUp();
    await vi.waitFor(() => expect(targets.runProject).toHaveBeenCalledTimes(1));
    // The same link from a second launch right after is the same request.
    shell.emit('single-instance-args', ['/opt/nodara/nodara', 'nodara://run?project=p1']);
    shell.emit('single-instance-args', ['/opt/nodara/nodara', 'nodara://stop?project=p1']);
    shell.emit('deep-link://new-url', ['nodara://docker']);
    await vi.waitFor(() => expect(view()).toBe('docker'));
    expect(targets.runProject).toHaveBeenCalledTimes(1);
    expect(targets.stopProject).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['/?token=abc&keep=1', '/?keep=1'],
    ['/app#token=abc', '/app'],
    ['/#token=abc&tab=x', '/#tab=x'],
  ])('on the web, signs in with the token of %s and drops it from the address', (url, left) => {
    window.history.replaceState(null, '', url);
    setUp();
    expect(auth.handleOAuthCallback).toHaveBeenCalledWith('abc');
    expect(window.location.pathname + window.location.search + window.location.hash).toBe(left);
  });

  it('ignores a token in the page address inside the desktop shell', () => {
    installFakeShell();
    window.history.replaceState(null, '', '/?token=abc');
    setUp();
    expect(auth.handleOAuthCallback).not.toHaveBeenCalled();
  });
});
