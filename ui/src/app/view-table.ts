import { Provider } from '@angular/core';
import { AdminDashboard } from '../features/admin';
import { SettingsView } from '../features/settings';
import { loadSearchView, loadWorkspaceView } from '../features/project-views';
import { HomeDashboard } from '../features/home';
import { VIEW_TABLE, ViewEntry } from '../features/shell';
import { SoftwareHub } from '../features/tools';
import { loadDevVault } from '../features/vault';

/** Every view of the main area; deferred ones load as their own chunk on first display. */
export const VIEWS: readonly ViewEntry[] = [
  { id: 'home', component: HomeDashboard },
  { id: 'workspaces', placeholder: 'Loading Workspace...', load: loadWorkspaceView },
  { id: 'search', placeholder: 'Loading Search...', load: loadSearchView },
  { id: 'toolbox', component: SoftwareHub },
  {
    id: 'git',
    placeholder: 'Loading Source Control...',
    load: () => import('../features/git').then((m) => m.GitView),
  },
  {
    id: 'chat',
    placeholder: 'Loading Collaboration Hub...',
    load: () => import('../features/shell/views/collaboration-hub').then((m) => m.CollaborationHub),
  },
  { id: 'settings', component: SettingsView },
  { id: 'admin-dashboard', component: AdminDashboard },
  {
    id: 'docker',
    placeholder: 'Loading Docker Hub...',
    load: () => import('../features/docker').then((m) => m.DockerDashboard),
  },
  {
    id: 'api-client',
    placeholder: 'Loading API Client...',
    load: () => import('../features/api-client').then((m) => m.ApiClientView),
  },
  {
    id: 'vault',
    placeholder: 'Loading Dev Vault...',
    load: loadDevVault,
  },
  {
    id: 'tempmail',
    placeholder: 'Loading Temp Mail...',
    load: () => import('../features/tempmail').then((m) => m.TempmailView),
  },
];

export const viewTableProviders: Provider[] = [{ provide: VIEW_TABLE, useValue: VIEWS }];
