import { ChangeDetectionStrategy, Component } from '@angular/core';
import { ComingSoon } from '../../../shared';

/** Placeholder until this subsystem is built: says so instead of showing made-up data. */
@Component({
  selector: 'app-collaboration-dashboard',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ComingSoon],
  template: `<app-coming-soon
    title="Collaboration Hub"
    icon="message-square"
    description="Chat, channels, calls and your network."
  />`,
})
export class CollaborationHub {}
