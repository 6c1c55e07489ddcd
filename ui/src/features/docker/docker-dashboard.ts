import { ChangeDetectionStrategy, Component } from '@angular/core';
import { ComingSoon } from '../../shared';

/** Placeholder until this subsystem is built: says so instead of showing made-up data. */
@Component({
  selector: 'app-docker-dashboard',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ComingSoon],
  template: `<app-coming-soon
    title="Docker Dashboard"
    icon="container"
    description="Containers, images and volumes of Docker Engine."
  />`,
})
export class DockerDashboard {}
