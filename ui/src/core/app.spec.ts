import { TestBed } from '@angular/core/testing';
import { App } from './app';

describe('App', () => {
  afterEach(() => delete window.__NODARA_SHELL__);

  it('shows the product name', async () => {
    const fixture = TestBed.createComponent(App);
    await fixture.whenStable();
    expect((fixture.nativeElement as HTMLElement).querySelector('h1')?.textContent).toBe('Nodara');
  });

  it('lists the workspace through the desktop bridge when present', async () => {
    const invoke = vi.fn().mockResolvedValue(['alpha', 'beta']);
    window.__NODARA_SHELL__ = { invoke } as never;
    const fixture = TestBed.createComponent(App);
    await fixture.whenStable();
    expect(invoke).toHaveBeenCalledWith('scan_workspace', { path: '.' });
    expect((fixture.nativeElement as HTMLElement).textContent).toContain('2 project folders');
  });
});
