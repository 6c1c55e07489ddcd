import { provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { httpProviders } from '../http/http-providers';
import { NativeService } from '../native/native.service';
import { AuthService } from './auth.service';
import { GithubLinkService } from './github-link.service';

const respond = (status: number, body: unknown) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

describe('GithubLinkService', () => {
  let fetchMock: ReturnType<typeof vi.fn>;
  let github: GithubLinkService;
  let auth: AuthService;
  let openInBrowser: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    TestBed.configureTestingModule({
      providers: [
        { provide: BUILD_SETTINGS, useValue: testSettings },
        ...httpProviders,
        provideHttpClientTesting(),
      ],
    });
    github = TestBed.inject(GithubLinkService);
    auth = TestBed.inject(AuthService);
    vi.spyOn(auth, 'getToken').mockResolvedValue('tok');
    openInBrowser = vi
      .spyOn(TestBed.inject(NativeService), 'openInBrowser')
      .mockResolvedValue('ok');
  });
  afterEach(() => vi.unstubAllGlobals());

  it('opens the authorisation page the service names, sending the bearer itself', async () => {
    fetchMock.mockResolvedValue(
      respond(200, { url: 'https://github.com/login/oauth/authorize?x=1' }),
    );
    await github.linkGithub();
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`${window.location.origin}/api/auth/link-github`);
    expect(init.headers).toEqual({ Authorization: 'Bearer tok' });
    expect(openInBrowser).toHaveBeenCalledWith('https://github.com/login/oauth/authorize?x=1');
  });

  it('refuses to open anything but a web page', async () => {
    fetchMock.mockResolvedValue(respond(200, { url: '/home/me/.ssh' }));
    await expect(github.linkGithub()).rejects.toThrow('Failed to start GitHub linking');
    expect(openInBrowser).not.toHaveBeenCalled();
  });

  it('marks the session user local after unlinking', async () => {
    auth.currentUser.set({
      id: 'u',
      email: 'e',
      name: '',
      avatarUrl: null,
      provider: 'github',
      globalRole: 'user',
    });
    fetchMock.mockResolvedValue(respond(200, {}));
    await github.unlinkGithub();
    expect(auth.currentUser()!.provider).toBe('local');
  });

  it.each([
    [{ hasRepoScope: true, apiCallSuccess: false }, true],
    [{ hasRepoScope: false, apiCallSuccess: true }, true],
    [{ hasRepoScope: false, apiCallSuccess: false }, false],
  ])('repository scope %j → %s', async (body, granted) => {
    fetchMock.mockResolvedValue(respond(200, body));
    expect(await github.checkRepoScope()).toBe(granted);
  });
});
