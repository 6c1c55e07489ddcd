import { ComponentFixture, TestBed } from '@angular/core/testing';
import { setupDataLayer } from '../../testing/data-layer';
import { removeFakeShell } from '../../testing/fake-shell';
import { proj } from '../../testing/records';
import { ProjectStore } from '../projects';
import { ModalCoordinator } from '../shell';
import { ProjectModal } from './project-modal';

type Step =
  ['name', string] | ['path', string] | ['browse', string] | ['stack', string] | ['start', string];

const HOME = '/home/ana/Nodara/Projects';

describe('project dialog', () => {
  let env: ReturnType<typeof setupDataLayer>;

  beforeEach(() => {
    env = setupDataLayer();
    Object.assign(env.shell.os, { home_dir: '/home/ana' });
    env.shell.handlers['dialog.open'] = () => '/src/picked-shop';
    env.native.handler = (command, args) =>
      command === 'get_git_remote' && args['path'] === '/src/picked-shop'
        ? 'https://git.test/shop.git'
        : null;
  });
  afterEach(() => {
    removeFakeShell();
    vi.restoreAllMocks();
  });

  async function open(editing?: string): Promise<ComponentFixture<ProjectModal>> {
    const modals = TestBed.inject(ModalCoordinator);
    modals.openNewProject();
    if (editing) modals.editingProjectId.set(editing);
    const fixture = TestBed.createComponent(ProjectModal);
    await fixture.whenStable();
    return fixture;
  }

  const field = (f: ComponentFixture<ProjectModal>, name: string) =>
    f.nativeElement.querySelector(`[name=${name}]`) as HTMLInputElement | HTMLSelectElement;

  async function apply(f: ComponentFixture<ProjectModal>, [kind, value]: Step): Promise<void> {
    if (kind === 'browse') {
      const browse = [...f.nativeElement.querySelectorAll('button')].find(
        (b: HTMLButtonElement) => b.textContent?.trim() === 'Browse',
      ) as HTMLButtonElement;
      browse.click();
      // The dialog answer, then the folder's remote.
      for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    } else {
      const name = { name: 'name', path: 'path', stack: 'stack', start: 'customStartCommand' }[
        kind
      ];
      const el = field(f, name);
      el.value = value;
      el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input'));
    }
    await f.whenStable();
  }

  async function openExtras(f: ComponentFixture<ProjectModal>): Promise<void> {
    (f.nativeElement.querySelector('.extras-toggle') as HTMLButtonElement).click();
    await f.whenStable();
  }

  it.each<[string, Step[], { name: string; path: string }]>([
    [
      'the path follows the name',
      [['name', 'My Shop']],
      { name: 'My Shop', path: `${HOME}/my-shop` },
    ],
    [
      'and keeps following it while it is only proposed',
      [
        ['name', 'My Shop'],
        ['name', 'Big  Api'],
      ],
      { name: 'Big  Api', path: `${HOME}/big-api` },
    ],
    [
      'a picked folder stays when the name changes',
      [
        ['name', 'My Shop'],
        ['browse', ''],
        ['name', 'Renamed'],
      ],
      { name: 'Renamed', path: '/src/picked-shop' },
    ],
    [
      'picking with an empty name names the project after the folder',
      [['browse', '']],
      { name: 'picked-shop', path: '/src/picked-shop' },
    ],
    [
      'a typed path stays when the name changes',
      [
        ['path', '/srv/mine'],
        ['name', 'Other'],
      ],
      { name: 'Other', path: '/srv/mine' },
    ],
  ])('%s', async (_, steps, expected) => {
    const f = await open();
    for (const step of steps) await apply(f, step);
    expect({ name: field(f, 'name').value, path: field(f, 'path').value }).toEqual(expected);
  });

  it("a picked folder's git remote makes the project a remote one", async () => {
    const f = await open();
    await apply(f, ['browse', '']);
    expect(field(f, 'repoUrl').value).toBe('https://git.test/shop.git');
    const type = f.nativeElement.querySelector('[role=radio][aria-checked=true]');
    expect(type.textContent.trim()).toBe('☁ SSH / Remote Repo');
  });

  it.each<[string, Step[], string]>([
    ['the stack proposes its start command', [['stack', 'react']], 'npm run dev'],
    [
      'a proposed command follows the stack',
      [
        ['stack', 'react'],
        ['stack', 'go'],
      ],
      'go run .',
    ],
    [
      'a written command stays',
      [
        ['stack', 'react'],
        ['start', 'make serve'],
        ['stack', 'go'],
      ],
      'make serve',
    ],
  ])('%s', async (_, steps, start) => {
    const f = await open();
    await openExtras(f);
    for (const step of steps) await apply(f, step);
    expect(field(f, 'customStartCommand').value).toBe(start);
  });

  it('editing never proposes a path', async () => {
    env
      .storeFile('nodara_projects_u1.bin')
      .set('projects', [proj('p1', { name: 'Shop', path: '/code/shop' })]);
    env.signIn('u1');
    const store = TestBed.inject(ProjectStore);
    await store.awaitHydration();
    await env.cloud.settle();
    const f = await open('p1');
    await apply(f, ['name', 'Shop Two']);
    expect(field(f, 'path').value).toBe('/code/shop');
  });
});
