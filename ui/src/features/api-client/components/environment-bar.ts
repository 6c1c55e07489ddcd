import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { ToastService } from '../../../core/toast/toast.service';
import { WorkspaceStore } from '../../workspaces';
import { ApiEnvironmentService } from '../services/environment.service';
import { ApiEnvironmentModal } from './environment-modal';
import { PromptModal, PromptResult } from './prompt-modal';

/** Picks the active environment, creates one, and opens the variable editor. */
@Component({
  selector: 'app-api-environment-bar',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [PromptModal, ApiEnvironmentModal],
  template: `
    <div class="ac-env-bar">
      <label class="ac-env-label" for="ac-env-select">Environment</label>
      <select
        id="ac-env-select"
        #choice
        (change)="environments.setActiveEnvironment(choice.value || null)"
      >
        <option value="" [selected]="!environments.activeEnvironment()">No Environment</option>
        @for (e of environments.environments(); track e.id) {
          <option [value]="e.id" [selected]="e.id === environments.activeEnvironment()?.id">
            {{ e.name }}
          </option>
        }
      </select>
      @if (environments.activeEnvironment(); as active) {
        <button
          type="button"
          [title]="'Edit variables in ' + active.name"
          (click)="editorOpen.set(true)"
        >
          Edit Variables <span class="ac-count">{{ active.variables.length }}</span>
        </button>
      }
      <span class="ac-spacer"></span>
      <button type="button" (click)="askNew()">New Env</button>
      <button type="button" (click)="editorOpen.set(true)">Manage All</button>
    </div>
    @if (creating()) {
      <app-prompt-modal
        title="New Environment"
        message="Enter a name for the new environment:"
        placeholder="e.g. Production"
        (confirm)="create($event)"
        (cancelAction)="creating.set(false)"
      />
    }
    @if (editorOpen()) {
      <app-api-environment-modal (close)="editorOpen.set(false)" />
    }
  `,
})
export class ApiEnvironmentBar {
  protected readonly environments = inject(ApiEnvironmentService);
  private readonly workspaces = inject(WorkspaceStore);
  private readonly toasts = inject(ToastService);
  protected readonly creating = signal(false);
  protected readonly editorOpen = signal(false);

  protected askNew(): void {
    if (!this.workspaces.activeId()) {
      this.toasts.showError('Error', 'No active workspace selected.');
      return;
    }
    this.creating.set(true);
  }

  protected create(result: PromptResult): void {
    this.creating.set(false);
    const name = result.value.trim();
    if (!name) return;
    this.environments.addEnvironment({
      id: crypto.randomUUID(),
      name,
      workspaceId: this.workspaces.activeId(),
      variables: [],
    });
    this.toasts.showSuccess('Environment Created', `Environment '${name}' was added successfully.`);
  }
}
