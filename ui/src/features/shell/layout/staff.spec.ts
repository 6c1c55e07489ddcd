import { TestBed } from '@angular/core/testing';
import { signal } from '@angular/core';
import { LayoutService } from './layout.service';
import { globalRole, installStaffGuard, isStaffRole } from './staff';

describe('staff', () => {
  it.each([
    ['Admin', 'user', true],
    [undefined, 'MODERATOR', true],
    ['', 'supervisor', true],
    ['owner', undefined, true],
    ['user', 'admin', false],
    [undefined, undefined, false],
    ['guest', undefined, false],
  ])('profile role %s, session role %s → staff %s', (profileRole, sessionRole, staff) => {
    expect(isStaffRole(globalRole(profileRole, sessionRole))).toBe(staff);
  });

  it('sends a non-staff user from the admin panel to home, and lets staff stay', () => {
    const staff = signal(false);
    const layout = TestBed.inject(LayoutService);
    TestBed.runInInjectionContext(() => installStaffGuard(layout, staff));
    layout.setActiveView('admin-dashboard');
    TestBed.tick();
    expect(layout.activeView()).toBe('home');

    staff.set(true);
    layout.setActiveView('admin-dashboard');
    TestBed.tick();
    expect(layout.activeView()).toBe('admin-dashboard');

    staff.set(false);
    TestBed.tick();
    expect(layout.activeView()).toBe('home');
  });
});
