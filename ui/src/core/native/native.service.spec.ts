import { TestBed } from '@angular/core/testing';
import { lastValueFrom, toArray } from 'rxjs';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { NativeService } from './native.service';

describe('NativeService', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));
  afterEach(() => removeFakeShell());

  it('outside the desktop shell every native operation rejects with "Desktop only feature"', async () => {
    const native = TestBed.inject(NativeService);
    const operations: [string, () => Promise<unknown>][] = [
      ['isProjectCloned', () => native.isProjectCloned('/p')],
      ['checkGitStatus', () => native.checkGitStatus('/p')],
      ['getGitRemote', () => native.getGitRemote('/p')],
      ['detectProjectStack', () => native.detectProjectStack('/p')],
      ['openInBrowser (a path)', () => native.openInBrowser('/home/me/project')],
      ['openInFolder', () => native.openInFolder('/p')],
      ['openInTerminal', () => native.openInTerminal('/p')],
      ['invoke', () => native.invoke('scan_workspace', { path: '/p' })],
      ['plugin', () => native.plugin('store', 'load', { store: 'x' })],
    ];
    for (const [name, call] of operations) {
      await expect(call(), name).rejects.toBe('Desktop only feature');
    }
  });

  it('a failed command rejects with its CommandError text itself, for reads and actions alike', async () => {
    const shell = installFakeShell();
    const invoke = vi.spyOn(shell, 'invoke');
    const native = TestBed.inject(NativeService);
    const cases: [string, () => Promise<unknown>, string][] = [
      ['check_git_status', () => native.checkGitStatus('/x'), 'fatal: not a git repository'],
      ['detect_project_stack', () => native.detectProjectStack('/x'), 'Failed to read directory'],
      ['is_project_cloned', () => native.isProjectCloned('/x'), 'permission denied'],
      ['get_git_remote', () => native.getGitRemote('/x'), 'git not found'],
      ['open_in_terminal', () => native.openInTerminal('/x'), 'no terminal'],
    ];
    for (const [command, call, text] of cases) {
      invoke.mockRejectedValueOnce(text);
      await expect(call(), command).rejects.toBe(text);
      expect(invoke).toHaveBeenLastCalledWith(command, { path: '/x' });
    }
  });

  it('invokes commands by name; openIde uses open_in_ide', async () => {
    const shell = installFakeShell();
    const invoke = vi.spyOn(shell, 'invoke').mockResolvedValue('Opened');
    const native = TestBed.inject(NativeService);
    expect(await native.openIde('code')).toBe('Opened');
    expect(invoke).toHaveBeenCalledWith('open_in_ide', { ide: 'code', path: '.' });
  });

  it('says how an http(s) URL was opened', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const native = TestBed.inject(NativeService);
    // A plain browser: the page's own tab is the browser.
    expect(await native.openInBrowser('https://example.com/x')).toBe('Opened URL via browser');
    expect(open).toHaveBeenLastCalledWith('https://example.com/x', '_blank');

    const shell = installFakeShell();
    shell.handlers['shell.open'] = () => null;
    expect(await native.openInBrowser('https://example.com/y')).toBe('Opened URL via browser');
    expect(open).toHaveBeenCalledTimes(1);

    shell.handlers['shell.open'] = () => {
      throw 'not allowed: shell.open';
    };
    expect(await native.openInBrowser('https://example.com/z')).toBe('Opened URL via fallback');
    expect(open).toHaveBeenLastCalledWith('https://example.com/z', '_blank');
  });

  it('streams scp output with its own first and last lines', async () => {
    const shell = installFakeShell();
    shell.handlers['shell.spawn'] = (args) => {
      const channel = String(args['channel']);
      setTimeout(() => {
        shell.emit(channel, { kind: 'stdout', lines: ['file.txt 100%', 'dir/b.txt 100%'] });
        shell.emit(channel, { kind: 'terminated', code: 0, signal: null });
      });
      return { pid: 7 };
    };
    const lines = await lastValueFrom(
      TestBed.inject(NativeService).sshCopy('me@box', '/srv/app', '/tmp/app').pipe(toArray()),
    );
    expect(lines).toEqual([
      '[nodara] 🔐 Connecting via SSH: me@box:/srv/app → /tmp/app',
      'file.txt 100%',
      'dir/b.txt 100%',
      '[nodara] ✔ SSH copy completed successfully.',
    ]);
    expect(shell.calls.find((c) => c.operation === 'spawn')!.args).toMatchObject({
      program: 'scp',
      args: ['-r', 'me@box:/srv/app', '/tmp/app'],
    });
  });

  it.each([
    [{ kind: 'terminated', code: 1, signal: null }, '[nodara] ✖ scp exited with code 1.'],
    [{ kind: 'error', message: 'broken pipe' }, '[nodara] ✖ SSH error: broken pipe'],
  ])('ends the scp stream with an error: %j', async (event, message) => {
    const shell = installFakeShell();
    shell.handlers['shell.spawn'] = (args) => {
      setTimeout(() => shell.emit(String(args['channel']), event));
      return { pid: 8 };
    };
    await expect(
      lastValueFrom(TestBed.inject(NativeService).sshCopy('h', '/r', '/l')),
    ).rejects.toBe(message);
  });

  it('reports a failed spawn', async () => {
    const shell = installFakeShell();
    shell.handlers['shell.spawn'] = () => {
      throw 'not allowed: scp';
    };
    await expect(
      lastValueFrom(TestBed.inject(NativeService).sshCopy('h', '/r', '/l')),
    ).rejects.toBe('[nodara] ✖ Failed to spawn scp: not allowed: scp');
  });

  it.each([
    ['-oProxyCommand=evil', '/r'],
    ['h', '-r'],
    ['h\nProxyCommand x', '/r'],
    ['h', '/r\r\n/etc'],
  ])('refuses an scp source that could change its meaning: %j %j', async (host, remote) => {
    const shell = installFakeShell();
    await expect(
      lastValueFrom(TestBed.inject(NativeService).sshCopy(host, remote, '/l')),
    ).rejects.toBe('[nodara] ✖ Failed to spawn scp: invalid argument');
    expect(shell.calls.some((c) => c.operation === 'spawn')).toBe(false);
  });

  it('unsubscribing before the spawn answered still ends scp once its pid is known', async () => {
    const shell = installFakeShell();
    let answer!: (v: { pid: number }) => void;
    shell.handlers['shell.spawn'] = () => new Promise((r) => (answer = r));
    const killed: unknown[] = [];
    shell.handlers['shell.kill'] = (args) => void killed.push(args['pid']);
    const subscription = TestBed.inject(NativeService)
      .sshCopy('h', '/r', '/l')
      .subscribe({
        error: () => undefined,
      });
    await vi.waitFor(() => expect(answer).toBeTypeOf('function'));
    subscription.unsubscribe();
    expect(killed).toEqual([]);
    answer({ pid: 42 });
    await vi.waitFor(() => expect(killed).toEqual([42]));
  });
});
