import { ChangeDetectionStrategy, Component } from '@angular/core';
import { ComingSoon } from '../../../shared';

/** Placeholder until this subsystem is built: says so instead of showing made-up data. */
@Component({
  selector: 'app-search-view',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ComingSoon],
  template: `<app-coming-soon
    title="Search Projects"
    icon="search"
    description="Find projects across every workspace."
  />`,
})
export class SearchView {}
