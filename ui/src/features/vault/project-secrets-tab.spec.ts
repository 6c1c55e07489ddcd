import { TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { ProjectSecretService } from './project-secret.service';
import { ProjectSecretsTab } from './project-secrets-tab';

describe('Project secrets', () => {
  function setup() {
    const env = setupDataLayer();
    env.native.handler = (command, args) =>
      command === 'encrypt_secret' ? `env:${args['publicKeyBase64']}` : null;
    env.signIn('ana');
    return env;
  }

  afterEach(() => {
    vi.restoreAllMocks();
    removeFakeShell();
  });

  describe('shareSecret', () => {
    it.each([
      [
        true,
        [{ userId: 'ana' }, { userId: 'bea', publicKey: '' }],
        'No members have public keys configured. Cannot share secret.',
      ],
      [
        false,
        [{ userId: 'ana' }, { userId: 'bea', publicKey: 'bea-key' }],
        'You do not have a public key configured. Cannot save personal secret.',
      ],
    ])(
      'with shareWithTeam %s and no usable key says so and posts nothing',
      async (team, members, message) => {
        const env = setup();
        env.cloud.route = () => ({ body: members });
        const service = TestBed.inject(ProjectSecretService);
        await expect(env.cloud.drive(service.shareSecret('p1', 'K', 'v', team))).rejects.toThrow(
          message,
        );
        expect(env.cloud.calls('POST')).toEqual([]);
      },
    );

    it('personal sharing seals for the current user only', async () => {
      const env = setup();
      env.cloud.route = (req) =>
        req.method === 'GET'
          ? {
              body: [
                { userId: 'ana', publicKey: 'ana-key' },
                { userId: 'bea', publicKey: 'bea-key' },
              ],
            }
          : {};
      await env.cloud.drive(
        TestBed.inject(ProjectSecretService).shareSecret('p/1', 'K', 'v', false),
      );
      expect(env.cloud.bodyOf('POST', '/api/project/p%2F1/secrets')).toEqual({
        keyName: 'K',
        memberPayloads: { ana: 'env:ana-key' },
      });
    });
  });

  describe('the tab', () => {
    it('saves trimmed, clears the fields, reloads the list and shows the service error on failure', async () => {
      const env = setup();
      let stored: unknown[] = [];
      env.cloud.route = (req) => {
        if (req.path.endsWith('/members-public-keys'))
          return { body: [{ userId: 'ana', publicKey: 'k' }] };
        if (req.method === 'GET') return { body: stored };
        if ((req.body as { keyName: string }).keyName === 'TAKEN') {
          return {
            status: 403,
            body: { error: 'Only the uploader or an admin may change this secret.' },
          };
        }
        stored = [{ keyName: 'DB_URL', encryptedPayload: 'e', createdAt: '2026-12-16T10:00:00Z' }];
        return {};
      };
      const fixture = TestBed.createComponent(ProjectSecretsTab);
      fixture.componentRef.setInput('projectId', 'p1');
      fixture.detectChanges();
      await env.cloud.settle();
      const tab = fixture.componentInstance;
      const page = fixture.nativeElement as HTMLElement;
      fixture.detectChanges();
      expect(page.textContent).toContain('No secrets shared with you for this project.');

      tab.key.set(' DB_URL ');
      tab.value.set(' pg ');
      await env.cloud.drive(tab.save());
      expect(env.cloud.bodyOf('POST', '/api/project/p1/secrets')).toEqual({
        keyName: 'DB_URL',
        memberPayloads: { ana: 'env:k' },
      });
      expect([tab.key(), tab.value(), tab.success()]).toEqual(['', '', true]);
      fixture.detectChanges();
      expect(page.textContent).toContain('My Available Secrets (1)');
      expect(page.textContent).toContain('Secret saved successfully!');

      tab.key.set('TAKEN');
      tab.value.set('x');
      await env.cloud.drive(tab.save());
      expect(tab.error()).toBe('Only the uploader or an admin may change this secret.');
      expect(tab.key()).toBe('TAKEN');
    });
  });
});
