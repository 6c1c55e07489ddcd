import { ChangeDetectionStrategy, Component } from '@angular/core';
import { ComingSoon } from '../../shared';

/** Placeholder until this subsystem is built: says so instead of showing made-up data. */
@Component({
  selector: 'app-admin-dashboard',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ComingSoon],
  template: `<app-coming-soon
    title="Admin Panel"
    icon="shield"
    description="Users, moderation and growth for the service's staff."
  />`,
})
export class AdminDashboard {}
