import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { ApiConfigService } from '../../core/api/api-config.service';
import { CollectionRecord } from './collection.model';
import { Workspace, WorkspacePayload } from './workspace.model';

/** One entry of the user's workspace list as the service answers it. */
export interface ServerWorkspaceEntry<P = Record<string, unknown>> {
  workspace: Workspace;
  projects?: P[] | null;
  collections?: CollectionRecord[] | null;
}

export interface WorkspaceMember {
  userId: string;
  username: string;
  role: string;
  [key: string]: unknown;
}

export interface GithubRepo {
  repoUrl: string;
  name: string;
  description: string;
}

export interface PresenceReport {
  activity: string;
  context: string;
}

/** Status 0, 504 and 522: the service cannot be reached, which is not an error worth logging. */
export function isOffline(error: unknown): boolean {
  return error instanceof HttpErrorResponse && [0, 504, 522].includes(error.status);
}

export function statusOf(error: unknown): number | null {
  return error instanceof HttpErrorResponse ? error.status : null;
}

/** The workspace, project, collection, sharing and presence requests to the service. */
@Injectable({ providedIn: 'root' })
export class CloudApi {
  private readonly http = inject(HttpClient);
  private readonly config = inject(ApiConfigService);

  private url(path: string): string {
    return `${this.config.activeApiUrl()}${path}`;
  }

  private enc(id: string): string {
    return encodeURIComponent(id);
  }

  get<T>(path: string): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path)));
  }
  post<T = unknown>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.post<T>(this.url(path), body));
  }
  put<T = unknown>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.put<T>(this.url(path), body));
  }
  patch<T = unknown>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.patch<T>(this.url(path), body));
  }
  delete<T = unknown>(path: string): Promise<T> {
    return firstValueFrom(this.http.delete<T>(this.url(path)));
  }

  myWorkspaces<P>(): Promise<ServerWorkspaceEntry<P>[] | null> {
    return this.get('/api/workspace/my-workspaces');
  }

  // Workspaces
  addWorkspace(payload: WorkspacePayload): Promise<unknown> {
    return this.post('/api/workspace', payload);
  }
  updateWorkspace(id: string, partial: Partial<Workspace>): Promise<unknown> {
    return this.put(`/api/workspace/${this.enc(id)}`, partial);
  }
  removeWorkspace(id: string): Promise<unknown> {
    return this.delete(`/api/workspace/${this.enc(id)}`);
  }
  leaveWorkspace(id: string): Promise<unknown> {
    return this.delete(`/api/workspace/${this.enc(id)}/leave`);
  }
  addWorkspaces(payloads: WorkspacePayload[]): Promise<unknown> {
    return this.post('/api/workspace/batch', payloads);
  }
  updateWorkspaceOrders(orders: Record<string, { order: number }>): Promise<unknown> {
    return this.put('/api/workspace/batch', orders);
  }

  // Projects
  addProject(payload: object): Promise<unknown> {
    return this.post('/api/project', payload);
  }
  updateProject(id: string, partial: object): Promise<unknown> {
    return this.put(`/api/project/${this.enc(id)}`, partial);
  }
  removeProject(id: string): Promise<unknown> {
    return this.delete(`/api/project/${this.enc(id)}`);
  }
  addProjects(payloads: object[]): Promise<unknown> {
    return this.post('/api/project/batch', payloads);
  }
  updateProjectOrders(orders: Record<string, { order: number }>): Promise<unknown> {
    return this.put('/api/project/batch', orders);
  }

  // API-client collections
  addCollection(record: CollectionRecord): Promise<unknown> {
    return this.post('/api/apiclient/collection', record);
  }
  updateCollection(id: string, record: CollectionRecord): Promise<unknown> {
    return this.put(`/api/apiclient/collection/${this.enc(id)}`, record);
  }
  removeCollection(id: string): Promise<unknown> {
    return this.delete(`/api/apiclient/collection/${this.enc(id)}`);
  }
  addCollections(records: CollectionRecord[]): Promise<unknown> {
    return this.post('/api/apiclient/collection/batch', records);
  }

  // Sharing and membership
  async generateInviteCode(workspaceId: string): Promise<string> {
    const answer = await this.post<{ code: string }>(
      `/api/workspace/${this.enc(workspaceId)}/invite`,
      {},
    );
    return answer.code;
  }
  async joinWorkspace(code: string): Promise<{ id: string; name: string }> {
    const answer = await this.post<{ workspace: { id: string; name: string } }>(
      '/api/workspace/join',
      { code: code.trim().toUpperCase() },
    );
    return answer.workspace;
  }
  getWorkspaceMembers(workspaceId: string): Promise<WorkspaceMember[]> {
    return this.get(`/api/workspace/${this.enc(workspaceId)}/members`);
  }
  removeMember(workspaceId: string, userId: string): Promise<unknown> {
    return this.delete(`/api/workspace/${this.enc(workspaceId)}/members/${this.enc(userId)}`);
  }
  updateMemberRole(workspaceId: string, userId: string, role: string): Promise<unknown> {
    return this.patch(`/api/workspace/${this.enc(workspaceId)}/members/${this.enc(userId)}`, {
      role,
    });
  }
  inviteMember(workspaceId: string, body: object): Promise<unknown> {
    return this.post(`/api/workspace/${this.enc(workspaceId)}/invite-direct`, body);
  }
  inviteByAlias(workspaceId: string, alias: string): Promise<unknown> {
    return this.inviteMember(workspaceId, { alias: alias.trim() });
  }
  updateWorkspaceShareStatus(workspaceId: string, isShared: boolean): Promise<unknown> {
    return this.patch(`/api/workspace/${this.enc(workspaceId)}/share`, { isShared });
  }

  // Other
  async getGithubRepos(): Promise<GithubRepo[]> {
    const list = await this.get<Record<string, unknown>[] | null>('/api/github/repos');
    return (list ?? []).map((r) => ({
      repoUrl: String(r['repoUrl'] ?? r['RepoUrl'] ?? ''),
      name: String(r['name'] ?? r['Name'] ?? ''),
      description: String(r['description'] ?? r['Description'] ?? ''),
    }));
  }
  getUserProfile<T>(): Promise<T> {
    return this.get('/api/user/profile');
  }
  putUserProfile(body: object): Promise<unknown> {
    return this.put('/api/user/profile', body);
  }
  getPresence<T>(workspaceId: string): Promise<T[]> {
    return this.get(`/api/workspace/${this.enc(workspaceId)}/presence`);
  }
  reportPresence(report: PresenceReport): Promise<unknown> {
    return this.post('/api/presence', report);
  }
}
