import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { SHELL_PROFILE, ShellProfile } from '../shell-ports';
import { SuspensionBanner } from './suspension-banner';

describe('SuspensionBanner', () => {
  function render(suspended: boolean, profile: ShellProfile): string {
    TestBed.configureTestingModule({
      providers: [
        {
          provide: SHELL_PROFILE,
          useValue: {
            profile: signal(profile),
            isSuspended: signal(suspended),
            updateProfile: () => undefined,
          },
        },
      ],
    });
    const fixture = TestBed.createComponent(SuspensionBanner);
    fixture.detectChanges();
    return (fixture.nativeElement as HTMLElement).textContent?.trim() ?? '';
  }

  it.each([
    [
      'an open-ended suspension reads without a date',
      true,
      {},
      'Conta suspensa. Recursos online limitados.',
    ],
    [
      'an unreadable date counts as none',
      true,
      { expiresAt: 'soon' },
      'Conta suspensa. Recursos online limitados.',
    ],
    ['no suspension shows nothing', false, { expiresAt: '2030-01-02T03:04:05Z' }, ''],
  ])('%s', (_, suspended, status, text) => {
    expect(render(suspended, { suspensionStatus: { isSuspended: suspended, ...status } })).toBe(
      text,
    );
  });

  it('names the end of a dated suspension', () => {
    const text = render(true, {
      suspensionStatus: { isSuspended: true, expiresAt: '2030-01-02T03:04:05Z' },
    });
    expect(text).toMatch(/^Conta suspensa até Jan 2, 2030, .+\. Recursos online limitados\.$/);
  });
});
