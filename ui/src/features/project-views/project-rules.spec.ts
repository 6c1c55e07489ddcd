import { proj } from '../../testing/records';
import { moveId, movedBeyondThreshold, nearestCentre } from './card-drag';
import {
  branchUrl,
  externalLink,
  ideLabel,
  parsePortAnswer,
  proposedProjectPath,
  startCommandAfterStackChange,
} from './project-form';
import { localImportMessage, planGithubImport, planLocalImport } from './project-import';
import { distinctStacks, searchProjects } from './project-search';

describe('project form rules', () => {
  it.each([
    ['My Shop', { windows: false, home: '/home/ana' }, '/home/ana/Nodara/Projects/my-shop'],
    ['  Big   Api ', { windows: false, home: '/home/ana/' }, '/home/ana/Nodara/Projects/-big-api-'],
    ['My Shop', { windows: true, home: null }, 'C:\\Nodara\\Projects\\my-shop'],
  ])('the name %j proposes a folder under the projects root', (name, root, path) => {
    expect(proposedProjectPath(name, root)).toBe(path);
  });

  it.each([
    ['go', 'npm run dev', 'go run .', 'a proposed command follows the stack'],
    ['go', '', 'go run .', 'an empty command takes the proposal'],
    ['go', 'make serve', 'make serve', 'a command the user wrote stays'],
    ['auto', 'npm start', '', 'a stack without a proposal empties a proposed command'],
    ['unknown', 'make serve', 'make serve', 'and keeps a written one'],
  ])('stack %j with command %j gives %j (%s)', (stack, current, next) => {
    expect(startCommandAfterStackChange(stack, current)).toBe(next);
  });

  it.each([
    ['4200', '4200'],
    [' 8080 ', '8080'],
    ['80a', null],
    ['', null],
    [null, null],
    ['-1', null],
    ['80.5', null],
  ])('the expose-port answer %j is %j', (answer, port) => {
    expect(parsePortAnswer(answer)).toBe(port);
  });

  it('labels, links and branch pages', () => {
    expect(ideLabel('antigravity')).toBe('Antigravity 2');
    expect(ideLabel('vscode')).toBe('VS Code');
    expect(ideLabel('emacs')).toBe('emacs');
    expect(externalLink('docs.example.com')).toBe('https://docs.example.com');
    expect(externalLink('http://x.test')).toBe('http://x.test');
    expect(branchUrl('https://github.com/a/b.git', 'dev')).toBe('https://github.com/a/b/tree/dev');
  });
});

describe('imports', () => {
  const repos = [
    { RepoUrl: 'https://github.com/a/one', Name: 'one', Description: 'first' },
    { repoUrl: 'https://github.com/a/two', name: 'two' },
    { repoUrl: 'https://github.com/a/three' },
    { name: 'no url' },
    { repoUrl: 'https://github.com/a/gone', name: 'gone' },
  ];

  it('a GitHub import skips repositories already in that workspace, ignored ones and those without a URL', () => {
    const existing = [
      proj('p1', { workspaceId: 'w1', repoUrl: 'https://github.com/a/one' }),
      proj('p2', { workspaceId: 'w2', repoUrl: 'https://github.com/a/two' }),
    ];
    const plan = planGithubImport(repos, existing, 'w1', ['https://github.com/a/gone']);
    expect(plan.map((p) => [p.name, p.repoUrl])).toEqual([
      ['two', 'https://github.com/a/two'],
      ['Unnamed', 'https://github.com/a/three'],
    ]);
    expect(plan[0]).toMatchObject({
      path: '',
      type: 'remote',
      icon: 'git-branch',
      ide: 'none',
      stack: 'auto',
      workspaceId: 'w1',
    });
    // Into the workspace that lacks "one", it is imported.
    expect(planGithubImport(repos, existing, 'w2', []).map((p) => p.name)).toEqual([
      'one',
      'Unnamed',
      'gone',
    ]);
  });

  it('a selection limits a GitHub import', () => {
    const plan = planGithubImport(repos, [], 'w', [], new Set(['https://github.com/a/three']));
    expect(plan.map((p) => p.repoUrl)).toEqual(['https://github.com/a/three']);
  });

  it('a local folder is imported once per workspace, and again into another workspace', () => {
    const existing = [proj('p1', { workspaceId: 'w1', path: '/src/shop' })];
    const folders = ['/src/shop', '/src/api/', '/src/api/'];
    expect(planLocalImport(folders, existing, 'w1').map((p) => p.path)).toEqual(['/src/api/']);
    const other = planLocalImport(folders, existing, 'w2');
    expect(other.map((p) => [p.name, p.path])).toEqual([
      ['shop', '/src/shop'],
      ['api', '/src/api/'],
    ]);
    expect(other[0]).toMatchObject({ type: 'local', icon: 'folder', ide: 'antigravity2' });
    expect(planLocalImport(['/'], [], 'w')[0].name).toBe('Unnamed Project');
    expect([localImportMessage(1), localImportMessage(2)]).toEqual([
      'Successfully imported 1 project.',
      'Successfully imported 2 projects.',
    ]);
  });
});

describe('search and drag helpers', () => {
  const list = [
    proj('a', { name: 'Shop', stack: 'React', description: 'storefront' }),
    proj('b', { name: 'Billing', stack: 'go', repoUrl: 'https://git.test/pay.git' }),
    proj('c', { name: 'Docs', stack: 'static', path: '/srv/handbook' }),
  ];

  it.each([
    ['', null, ['a', 'b', 'c']],
    ['  STORE ', null, ['a']],
    ['pay', null, ['b']],
    ['handbook', null, ['c']],
    ['react', null, ['a']],
    ['', 'go', ['b']],
    ['shop', 'go', []],
  ])('query %j with stack %j finds %j', (query, stack, ids) => {
    expect(searchProjects(list, query, stack).map((p) => p.id)).toEqual(ids);
  });

  it('stack chips are the distinct lower-cased stacks, sorted', () => {
    expect(distinctStacks([...list, proj('d', { stack: 'GO' })])).toEqual([
      'go',
      'react',
      'static',
    ]);
  });

  it('a press that moves 6 px or less is a click', () => {
    expect(movedBeyondThreshold(6, 0)).toBe(false);
    expect(movedBeyondThreshold(4, 4)).toBe(false);
    expect(movedBeyondThreshold(5, 4)).toBe(true);
    expect(movedBeyondThreshold(0, -7)).toBe(true);
  });

  it('the dragged card takes the index of the nearest card centre', () => {
    const rects = [0, 100, 200].map((left) => ({ left, top: 0, width: 90, height: 90 }));
    expect(nearestCentre(rects, 190, 40)).toBe(1);
    expect(nearestCentre([], 0, 0)).toBe(-1);
    expect(moveId(['a', 'b', 'c'], 'a', 2)).toEqual(['b', 'c', 'a']);
    expect(moveId(['a', 'b', 'c'], 'c', 0)).toEqual(['c', 'a', 'b']);
  });
});
