import { Injector } from '@angular/core';
import { CollectionRecordStore, WorkspaceStore } from '../workspaces';
import { PresenceHeartbeat } from './presence-heartbeat.service';
import { ProjectStore } from './project.store';
import { SyncService } from './sync.service';

export interface DataLayerHandle {
  workspaces: WorkspaceStore;
  projects: ProjectStore;
  collections: CollectionRecordStore;
  sync: SyncService;
  presence: PresenceHeartbeat;
}

declare global {
  interface Window {
    __nodaraDataLayer?: DataLayerHandle;
  }
}

export function exposeDataLayer(injector: Injector): void {
  window.__nodaraDataLayer = {
    workspaces: injector.get(WorkspaceStore),
    projects: injector.get(ProjectStore),
    collections: injector.get(CollectionRecordStore),
    sync: injector.get(SyncService),
    presence: injector.get(PresenceHeartbeat),
  };
  console.info('[ProjectStore] Data layer handed to the test driver');
}
