import { defaultNavigationItems } from './navigation-items';
import { loadActionShortcuts, loadNavigationItems, reorderItems } from './navigation-preferences';

const ids = (items: { id: string }[]) => items.map((i) => i.id);
const DEFAULT_IDS = ids(defaultNavigationItems());

describe('navigation preferences', () => {
  it('starts from the defaults with "feedback" and "settings" last', () => {
    expect(ids(loadNavigationItems(null))).toEqual(DEFAULT_IDS);
    expect(DEFAULT_IDS.slice(-2)).toEqual(['feedback', 'settings']);
  });

  it('drops unknown ids and "search", overlays saved fields and appends missing defaults', () => {
    const saved = [
      { id: 'settings', visible: false, label: 'Mine' },
      { id: 'search', visible: true },
      { id: 'vault', visible: false, shortcut: 'Control.Alt.v', extraBadge: 'CTRL ALT V' },
      { id: 'nonsense' },
      { id: 'feedback' },
      { id: 'git' },
      'junk',
    ];
    const items = loadNavigationItems(JSON.stringify(saved));
    expect(ids(items)).toEqual([
      'vault',
      'git',
      'toolbox',
      'chat',
      'docker',
      'api-client',
      'tempmail',
      'admin-dashboard',
      'feedback',
      'settings',
    ]);
    const vault = items.find((i) => i.id === 'vault')!;
    expect(vault).toMatchObject({ visible: false, shortcut: 'Control.Alt.v', label: 'Dev Vault' });
    const settings = items.find((i) => i.id === 'settings')!;
    expect(settings).toMatchObject({ visible: true, label: 'Mine' });
  });

  it.each(['{not json', '{"id":"vault"}', '42'])('uses the defaults for %s', (raw) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(ids(loadNavigationItems(raw))).toEqual(DEFAULT_IDS);
    expect(logged).toHaveBeenCalledWith('Failed to parse navigation preferences');
    logged.mockRestore();
  });

  it('loads actions without the feedback pseudo-action and keeps saved shortcuts', () => {
    const saved = [
      { id: 'system.feedback', shortcut: 'Control.q' },
      { id: 'workspace.search-projects', shortcut: 'Control.p', extraBadge: 'CTRL P' },
      { id: 'unknown.action', shortcut: 'Control.u' },
    ];
    const actions = loadActionShortcuts(JSON.stringify(saved));
    expect(ids(actions)).toEqual(['api-client.save-request', 'workspace.search-projects']);
    expect(actions[1]).toMatchObject({ shortcut: 'Control.p', defaultShortcut: 'Control.k' });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(ids(loadActionShortcuts('oops'))).toEqual(ids(actions));
    expect(logged).toHaveBeenCalledWith('Failed to parse action shortcuts preferences');
    logged.mockRestore();
  });
});

describe('drag reorder', () => {
  const list = loadNavigationItems(null);
  const at = (id: string) => DEFAULT_IDS.indexOf(id);
  // Default: toolbox git chat docker api-client vault tempmail admin-dashboard feedback settings
  it.each([
    ['downwards lands after the target', 'toolbox', 'chat', ['git', 'chat', 'toolbox', 'docker']],
    ['upwards lands before the target', 'docker', 'git', ['toolbox', 'docker', 'git', 'chat']],
    ['onto "settings" (last row) goes to the end', 'git', 'settings', ['toolbox', 'chat']],
    ['onto "feedback" goes to the front', 'vault', 'feedback', ['vault', 'toolbox', 'git']],
  ])('%s', (_, from, to, head) => {
    const result = ids(reorderItems(list, at(from), at(to)));
    expect(result.slice(0, head.length)).toEqual(head);
    expect(result.slice(-2)).toEqual(['feedback', 'settings']);
    expect([...result].sort()).toEqual([...DEFAULT_IDS].sort());
  });

  it('puts an item dropped on "settings" last among the movable items', () => {
    const result = ids(reorderItems(list, at('git'), at('settings')));
    expect(result.slice(-3)).toEqual(['git', 'feedback', 'settings']);
  });

  it.each(['feedback', 'settings'])('never moves "%s"', (pinned) => {
    expect(reorderItems(list, at(pinned), 0)).toBe(list);
  });
});
