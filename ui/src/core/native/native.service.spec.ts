import { TestBed } from '@angular/core/testing';
import { lastValueFrom, toArray } from 'rxjs';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { NativeService } from './native.service';

describe('NativeService', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));
  afterEach(() => removeFakeShell());

  it('outside the desktop shell: reads give neutral values, actions fail with "Desktop only feature"', async () => {
    const native = TestBed.inject(NativeService);
    expect(await native.isProjectCloned('/p')).toBe(false);
    expect(await native.checkGitStatus('/p')).toEqual({ is_dirty: false, needs_push: false });
    expect(await native.getGitRemote('/p')).toBeNull();
    expect(await native.detectProjectStack('/p')).toBe('unknown');
    expect(await native.openInBrowser('/home/me/project')).toBe('Desktop only feature');
    await expect(native.openInFolder('/p')).rejects.toThrow('Desktop only feature');
    await expect(native.openInTerminal('/p')).rejects.toThrow('Desktop only feature');
  });

  it('opens an http(s) URL in a browser tab outside the shell', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    expect(await TestBed.inject(NativeService).openInBrowser('https://example.com/x')).toBe(
      'Opened URL via browser',
    );
    expect(open).toHaveBeenCalledWith('https://example.com/x', '_blank');
  });

  it('invokes commands by name; openIde uses open_in_ide', async () => {
    const shell = installFakeShell();
    const invoke = vi.spyOn(shell, 'invoke').mockResolvedValue('Opened');
    const native = TestBed.inject(NativeService);
    expect(await native.openIde('code')).toBe('Opened');
    expect(invoke).toHaveBeenCalledWith('open_in_ide', { ide: 'code', path: '.' });
    invoke.mockRejectedValueOnce('Failed to read directory');
    expect(await native.detectProjectStack('/x')).toBe('unknown');
  });

  it('streams scp output with its own first and last lines', async () => {
    const shell = installFakeShell();
    shell.handlers['shell.spawn'] = (args) => {
      const channel = String(args['channel']);
      setTimeout(() => {
        shell.emit(channel, { kind: 'stdout', line: 'file.txt 100%' });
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
    ).rejects.toThrow(message);
  });

  it('reports a failed spawn', async () => {
    const shell = installFakeShell();
    shell.handlers['shell.spawn'] = () => {
      throw 'not allowed: scp';
    };
    await expect(
      lastValueFrom(TestBed.inject(NativeService).sshCopy('h', '/r', '/l')),
    ).rejects.toThrow('[nodara] ✖ Failed to spawn scp: not allowed: scp');
  });
});
