import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { Provider } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { ApiConfigService } from '../core/api/api-config.service';
import { AuthService } from '../core/auth/auth.service';
import { SessionUser } from '../core/auth/session-user';
import { BUILD_SETTINGS } from '../environments/build-settings';
import { environment as testSettings } from '../environments/environment.testing';
import { FakeCloud } from './fake-cloud';
import { FakeShell, installFakeShell } from './fake-shell';

export function sessionUser(id: string): SessionUser {
  return {
    id,
    email: `${id}@nodara.test`,
    name: id,
    avatarUrl: null,
    provider: 'local',
    globalRole: 'user',
  };
}

export type NativeHandler = (command: string, args: Record<string, unknown>) => unknown;

/**
 * The desktop shell (with its store plug-in and a scripted native layer) and the service behind
 * HttpTestingController, for the workspace and project data layer.
 */
export function setupDataLayer(providers: Provider[] = []) {
  const shell: FakeShell = installFakeShell();
  const native: {
    handler: NativeHandler;
    calls: { command: string; args: Record<string, unknown> }[];
  } = {
    handler: () => null,
    calls: [],
  };
  shell.invoke = async (command, args = {}) => {
    native.calls.push({ command, args });
    return native.handler(command, args);
  };
  TestBed.configureTestingModule({
    providers: [
      { provide: BUILD_SETTINGS, useValue: testSettings },
      provideHttpClient(),
      provideHttpClientTesting(),
      ...providers,
    ],
  });
  const auth = TestBed.inject(AuthService);
  const cloud = new FakeCloud(
    TestBed.inject(HttpTestingController),
    TestBed.inject(ApiConfigService).activeApiUrl(),
  );
  const storeFile = (name: string) => {
    if (!shell.stores.has(name)) shell.stores.set(name, new Map());
    return shell.stores.get(name)!;
  };
  return {
    shell,
    native,
    auth,
    cloud,
    storeFile,
    signIn: (id: string) => auth.currentUser.set(sessionUser(id)),
    nativeCalls: (command: string) =>
      native.calls.filter((c) => c.command === command).map((c) => c.args),
  };
}
