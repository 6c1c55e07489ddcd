import { CdkDrag, CdkDragDrop, CdkDragHandle, CdkDropList } from '@angular/cdk/drag-drop';
import {
  ChangeDetectionStrategy,
  Component,
  ViewEncapsulation,
  computed,
  inject,
  input,
  linkedSignal,
  output,
  signal,
} from '@angular/core';
import { ConfirmModal, Icon } from '../../../shared';
import { ProjectStore } from '../../projects';
import { WorkspaceStore } from '../../workspaces';
import { ApiRequest, draftRequest } from '../core/api-request.model';
import { ApiCollection, ApiCollectionStore, byOrder } from '../services/api-collection.store';
import { ApiHistoryStore } from '../services/history.store';
import { methodClass } from './method-class';
import { PromptModal, PromptResult } from './prompt-modal';

type Dialog =
  | { kind: 'new-collection' }
  | { kind: 'rename-collection'; collection: ApiCollection }
  | { kind: 'delete-collection'; collection: ApiCollection }
  | { kind: 'new-request'; collection: ApiCollection }
  | { kind: 'rename-request'; request: ApiRequest }
  | { kind: 'delete-request'; request: ApiRequest };

/** Collections with their requests (drag to reorder or move) and the request history. */
@Component({
  selector: 'app-api-collection-sidebar',
  changeDetection: ChangeDetectionStrategy.OnPush,
  // Shares the API Explorer's look: its rules are scoped by their own class names.
  encapsulation: ViewEncapsulation.None,
  imports: [CdkDropList, CdkDrag, CdkDragHandle, PromptModal, ConfirmModal, Icon],
  templateUrl: './collection-sidebar.html',
  styleUrl: './collection-sidebar.css',
})
export class ApiCollectionSidebar {
  protected readonly store = inject(ApiCollectionStore);
  protected readonly history = inject(ApiHistoryStore);
  private readonly projectStore = inject(ProjectStore);
  private readonly workspaces = inject(WorkspaceStore);

  readonly selectedRequestId = input('');
  /** The project the list starts filtered to (the view's `projectId`). */
  readonly projectId = input('');
  readonly selectRequest = output<ApiRequest>();

  protected readonly tab = signal<'collections' | 'history'>('collections');
  protected readonly projectFilter = linkedSignal(() => this.projectId());
  protected readonly open = signal<ReadonlySet<string>>(new Set());
  protected readonly dialog = signal<Dialog | null>(null);
  protected readonly projects = computed(() => this.projectStore.projects());
  protected readonly projectOptions = computed(() =>
    this.projects().map((p) => ({ label: p.name, value: p.id })),
  );
  protected readonly shown = computed(() =>
    this.store.visible(this.projectFilter()).map((c) => ({ ...c, requests: byOrder(c.requests) })),
  );
  protected readonly listIds = computed(() => this.shown().map((c) => `req-list-${c.id}`));
  protected readonly methodClass = methodClass;

  protected toggle(id: string): void {
    const next = new Set(this.open());
    if (next.has(id)) next.delete(id);
    else next.add(id);
    this.open.set(next);
  }

  private openCollection(id: string): void {
    if (!this.open().has(id)) this.open.set(new Set([...this.open(), id]));
  }

  protected dropCollection(event: CdkDragDrop<unknown>): void {
    this.store.reorderCollections(event.previousIndex, event.currentIndex, this.projectFilter());
  }

  protected dropRequest(event: CdkDragDrop<string>): void {
    this.store.moveRequest(
      event.previousContainer.data,
      event.container.data,
      event.previousIndex,
      event.currentIndex,
    );
  }

  protected onPrompt(result: PromptResult): void {
    const dialog = this.dialog();
    this.dialog.set(null);
    if (!dialog) return;
    const name = result.value.trim();
    switch (dialog.kind) {
      case 'new-collection': {
        if (!name) return;
        const collection: ApiCollection = {
          id: crypto.randomUUID(),
          name,
          workspaceId: this.workspaces.activeId(),
          folders: [],
          requests: [],
        };
        if (result.selectValue) collection.projectId = result.selectValue;
        this.store.addCollection(collection);
        this.openCollection(collection.id);
        return;
      }
      case 'rename-collection':
        if (name && name !== dialog.collection.name) {
          this.store.updateCollection(dialog.collection.id, { name });
        }
        return;
      case 'new-request': {
        if (!name) return;
        const request: ApiRequest = {
          ...draftRequest(),
          id: crypto.randomUUID(),
          name,
          collectionId: dialog.collection.id,
        };
        if (!this.store.addRequest(dialog.collection.id, request)) return;
        this.openCollection(dialog.collection.id);
        this.selectRequest.emit(request);
        return;
      }
      case 'rename-request': {
        if (!name || name === dialog.request.name) return;
        this.store.updateRequest(dialog.request.id, { name });
        const renamed = this.store
          .holderOf(dialog.request.id)
          ?.requests.find((r) => r.id === dialog.request.id);
        if (renamed) this.selectRequest.emit(renamed);
        return;
      }
    }
  }

  protected onConfirm(): void {
    const dialog = this.dialog();
    this.dialog.set(null);
    if (dialog?.kind === 'delete-collection') this.store.removeCollection(dialog.collection.id);
    if (dialog?.kind === 'delete-request') this.store.deleteRequest(dialog.request.id);
  }
}
