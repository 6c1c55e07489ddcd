/**
 * The git panel's two device preferences, kept in the web view's local storage: whether a
 * project's tests run before anything is pushed, and what the primary commit button does.
 */

export const RUN_TESTS_KEY = 'git_run_tests_before_sync';
export const DEFAULT_ACTION_KEY = 'git_default_commit_action';

export type CommitAction = 'commit' | 'commit_and_push' | 'commit_and_sync' | 'ai_commit_and_sync';

/** The options menu, in its order, with the primary button's label for each action. */
export const COMMIT_ACTIONS: readonly { action: CommitAction; label: string; menu: string }[] = [
  { action: 'commit', label: 'Commit', menu: ' Commit ' },
  { action: 'commit_and_push', label: 'Commit & Push', menu: ' Commit & Push ' },
  { action: 'commit_and_sync', label: 'Commit & Sync', menu: ' Commit & Sync ' },
  { action: 'ai_commit_and_sync', label: 'AI Auto-Sync', menu: ' AI Auto-Sync ' },
];

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (e) {
    console.warn('[GitPanel] preference not stored', key, e);
  }
}

export function readRunTests(): boolean {
  return read(RUN_TESTS_KEY) === 'true';
}

export function storeRunTests(on: boolean): void {
  write(RUN_TESTS_KEY, on ? 'true' : 'false');
}

/** The stored default as written; an unknown value is kept (and runs a plain commit). */
export function readDefaultAction(): string {
  return read(DEFAULT_ACTION_KEY) ?? 'commit';
}

export function storeDefaultAction(action: CommitAction): void {
  write(DEFAULT_ACTION_KEY, action);
}

/** The primary button's label; an unknown stored value reads as a plain commit. */
export function actionLabel(action: string): string {
  return COMMIT_ACTIONS.find((a) => a.action === action)?.label ?? 'Commit';
}
