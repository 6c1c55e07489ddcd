import { TestBed } from '@angular/core/testing';
import { installFakeShell, removeFakeShell } from '../../testing/fake-shell';
import { DialogBridge } from './dialog-bridge';

describe('DialogBridge', () => {
  afterEach(() => removeFakeShell());

  it('uses the native dialog on the desktop', async () => {
    const shell = installFakeShell();
    shell.handlers['dialog.message'] = () => true;
    expect(
      await TestBed.inject(DialogBridge).confirm('Delete?', { title: 'Sure', kind: 'warning' }),
    ).toBe(true);
    expect(shell.calls[0].args).toEqual({
      message: 'Delete?',
      title: 'Sure',
      kind: 'warning',
      buttons: 'ok_cancel',
    });
  });

  it("falls back to the browser's dialogs when the native one fails", async () => {
    installFakeShell();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    const dialogs = TestBed.inject(DialogBridge);
    expect(await dialogs.confirm('Go?')).toBe(false);
    await dialogs.message('Done');
    expect(confirm).toHaveBeenCalledWith('Go?');
    expect(alert).toHaveBeenCalledWith('Done');
    expect(await dialogs.openFile({ directory: true })).toBeNull();
  });
});
