import { Injectable, inject, signal } from '@angular/core';
import { errorText } from '../../core/native/invoke-native';
import { ToastService } from '../../core/toast/toast.service';
import { ConfirmKind } from '../../shared';
import { AiService, hasConfiguredAiKey, parseAiError } from '../ai';
import { UserProfileStore } from '../profile';
import { Project, ProjectStore } from '../projects';
import { ProjectRunnerService } from '../runner';
import { getFileName } from './change-line';
import {
  CommitAction,
  readDefaultAction,
  readRunTests,
  storeDefaultAction,
  storeRunTests,
} from './git-settings';
import { GitService } from './git.service';
import { RepoStatus } from './repo-status';

type RemoteStep = 'fetch' | 'pull' | 'push';

const CANNOT_UNDO = '\nThis action cannot be undone.';

/** A copy of `map` with `key` set. */
function withEntry<T>(map: ReadonlyMap<string, T>, key: string, value: T): Map<string, T> {
  const next = new Map(map);
  next.set(key, value);
  return next;
}

/**
 * Everything the git panel does to a repository: per-file and bulk stage, unstage and discard,
 * the commit flows, pull/push/sync, the AI-written message and the tests run before anything
 * leaves the machine. Failures are shown in the "Git Error" box, and the first failing step ends
 * a flow before any later git command runs.
 */
@Injectable()
export class RepoActions {
  private readonly git = inject(GitService);
  private readonly status = inject(RepoStatus);
  private readonly store = inject(ProjectStore);
  private readonly runner = inject(ProjectRunnerService);
  private readonly profile = inject(UserProfileStore);
  private readonly ai = inject(AiService);
  private readonly toasts = inject(ToastService);

  readonly repoCommitMessages = signal<ReadonlyMap<string, string>>(new Map());
  readonly repoAiGenerating = signal<ReadonlyMap<string, boolean>>(new Map());
  readonly repoSyncing = signal<ReadonlyMap<string, boolean>>(new Map());
  readonly showAiSettings = signal(false);
  readonly runTestsBeforeSync = signal(readRunTests());
  readonly defaultAction = signal(readDefaultAction());

  // The pending confirmation (one at a time; a newer one answers the older "no").
  readonly showConfirmModal = signal(false);
  readonly confirmTitle = signal('');
  readonly confirmMessage = signal('');
  readonly confirmKind = signal<ConfirmKind>('warning');
  private answerConfirm: ((yes: boolean) => void) | null = null;

  messageOf(projectId: string): string {
    return this.repoCommitMessages().get(projectId) ?? '';
  }

  setMessage(projectId: string, text: string): void {
    this.repoCommitMessages.update((m) => withEntry(m, projectId, text));
  }

  isSyncing(projectId: string): boolean {
    return this.repoSyncing().get(projectId) === true;
  }

  isGenerating(projectId: string): boolean {
    return this.repoAiGenerating().get(projectId) === true;
  }

  toggleRunTests(): void {
    const on = !this.runTestsBeforeSync();
    this.runTestsBeforeSync.set(on);
    storeRunTests(on);
  }

  chooseDefaultAction(project: Project, action: CommitAction): Promise<void> {
    this.defaultAction.set(action);
    storeDefaultAction(action);
    return this.executeDefaultAction(project);
  }

  executeDefaultAction(project: Project): Promise<void> {
    switch (this.defaultAction()) {
      case 'commit_and_push':
        return this.commitAndPush(project);
      case 'commit_and_sync':
        return this.commitAndSync(project);
      case 'ai_commit_and_sync':
        return this.aiCommitAndSync(project);
      default:
        return this.commit(project);
    }
  }

  // ---- Confirmation ----

  customConfirm(message: string, opts: { title: string; kind: ConfirmKind }): Promise<boolean> {
    this.answerConfirm?.(false);
    this.confirmTitle.set(opts.title);
    this.confirmMessage.set(message);
    this.confirmKind.set(opts.kind);
    this.showConfirmModal.set(true);
    return new Promise((resolve) => (this.answerConfirm = resolve));
  }

  settleConfirm(yes: boolean): void {
    this.showConfirmModal.set(false);
    const answer = this.answerConfirm;
    this.answerConfirm = null;
    answer?.(yes);
  }

  // ---- Files ----

  async stage(project: Project, line: string): Promise<void> {
    await this.fileCommand(project, () => this.git.stageFile(project.path, getFileName(line)));
  }

  async unstage(project: Project, line: string): Promise<void> {
    await this.fileCommand(project, () => this.git.unstageFile(project.path, getFileName(line)));
  }

  async discard(project: Project, line: string): Promise<void> {
    const file = getFileName(line);
    const yes = await this.customConfirm(
      `Are you sure you want to discard changes in ${file}?${CANNOT_UNDO}`,
      { title: 'Confirm Discard', kind: 'warning' },
    );
    if (!yes) return;
    await this.fileCommand(project, () => this.git.discardFile(project.path, file));
  }

  private async fileCommand(project: Project, command: () => Promise<unknown>): Promise<void> {
    try {
      await command();
    } catch (e) {
      this.status.report(e);
      return;
    }
    await this.status.refresh(project);
  }

  /**
   * One request per file, all awaited together (the shell runs one folder's commands in order).
   * True when every request succeeded; then the rows leave the selection and the card is read
   * again. After a failure the first one is reported and the card is left as it is.
   */
  private async onEach(
    project: Project,
    lines: readonly string[],
    command: (path: string, file: string) => Promise<unknown>,
  ): Promise<boolean> {
    if (!lines.length) return true;
    const outcomes = await Promise.allSettled(
      lines.map((line) => command(project.path, getFileName(line))),
    );
    const failure = outcomes.find((o): o is PromiseRejectedResult => o.status === 'rejected');
    if (failure) {
      this.status.report(failure.reason);
      return false;
    }
    this.status.deselect(project.id, lines);
    await this.status.refresh(project);
    return true;
  }

  unstageAll(project: Project): Promise<boolean> {
    return this.onEach(project, this.status.stagedChanges(project.id), (p, f) =>
      this.git.unstageFile(p, f),
    );
  }

  stageAll(project: Project): Promise<boolean> {
    return this.onEach(project, this.status.unstagedChanges(project.id), (p, f) =>
      this.git.stageFile(p, f),
    );
  }

  stageSelectedOrAll(project: Project): Promise<boolean> {
    const unstaged = this.status.unstagedChanges(project.id);
    const selected = this.status.selectedIn(project.id, unstaged);
    return this.onEach(project, selected.length ? selected : unstaged, (p, f) =>
      this.git.stageFile(p, f),
    );
  }

  async discardSelectedOrAll(project: Project): Promise<void> {
    const unstaged = this.status.unstagedChanges(project.id);
    const selected = this.status.selectedIn(project.id, unstaged);
    const targets = selected.length ? selected : unstaged;
    if (!targets.length) return;
    const question = selected.length
      ? `Are you sure you want to discard changes in ${selected.length} selected file(s)?`
      : `Are you sure you want to discard ALL ${unstaged.length} unstaged changes in this project?`;
    const yes = await this.customConfirm(question + CANNOT_UNDO, {
      title: 'Confirm Discard',
      kind: 'warning',
    });
    if (!yes) return;
    await this.onEach(project, targets, (p, f) => this.git.discardFile(p, f));
  }

  // ---- Tests ----

  /** True when the push may go ahead: tests off, none found, passed, or failed and accepted. */
  async executeTestsIfEnabled(project: Project): Promise<boolean> {
    if (!this.runTestsBeforeSync()) return true;
    const command = await this.runner.resolveTestCommand(project);
    if (!command) {
      this.toasts.showInfo(
        'No Tests Found',
        `Could not automatically detect a test command for ${project.name}.`,
      );
      return true;
    }
    this.store.trackProjectAccess(project.id);
    this.store.openTerminalTab(project.id);
    this.store.terminalPanelState.set('normal');
    if (await this.runner.runTests(project)) return true;
    return this.customConfirm('Tests failed. Do you want to continue?', {
      title: 'Tests Failed',
      kind: 'error',
    });
  }

  // ---- Commit flows ----

  commit(project: Project): Promise<void> {
    return this.commitFlow(project, [], false);
  }

  commitAndPush(project: Project): Promise<void> {
    return this.commitFlow(project, ['push'], true);
  }

  commitAndSync(project: Project): Promise<void> {
    return this.commitFlow(project, ['fetch', 'pull', 'push'], true);
  }

  async aiCommitAndSync(project: Project): Promise<void> {
    if (this.isSyncing(project.id) || this.isGenerating(project.id)) return;
    if (!(await this.executeTestsIfEnabled(project))) return;
    if (!(await this.aiCommit(project))) return;
    await this.underSyncFlag(project, () => this.commitSteps(project, ['fetch', 'pull', 'push']));
  }

  private async commitFlow(project: Project, steps: RemoteStep[], tests: boolean): Promise<void> {
    if (this.isSyncing(project.id)) return;
    if (tests && !(await this.executeTestsIfEnabled(project))) return;
    await this.underSyncFlag(project, () => this.commitSteps(project, steps));
  }

  /** The common prelude (message, stage everything when nothing is staged, commit), then `steps`. */
  private async commitSteps(project: Project, steps: RemoteStep[]): Promise<void> {
    const message = this.messageOf(project.id);
    if (!message.trim()) return;
    if (!this.status.stagedChanges(project.id).length) {
      if (!(await this.stageAll(project))) return;
      if (!this.status.stagedChanges(project.id).length) return;
    }
    await this.git.commit(project.path, message);
    this.setMessage(project.id, '');
    await this.remoteSteps(project, steps);
  }

  private async remoteSteps(project: Project, steps: RemoteStep[]): Promise<void> {
    for (const step of steps) await this.git[step](project.path);
    await this.status.refresh(project);
  }

  /** Runs `work` under the project's syncing flag; a failure is reported and ends it. */
  private async underSyncFlag(project: Project, work: () => Promise<void>): Promise<void> {
    if (this.isSyncing(project.id)) return;
    this.repoSyncing.update((m) => withEntry(m, project.id, true));
    try {
      await work();
    } catch (e) {
      this.status.report(e);
    } finally {
      this.repoSyncing.update((m) => withEntry(m, project.id, false));
    }
  }

  // ---- Remote buttons ----

  pull(project: Project): Promise<void> {
    return this.remote(project, ['pull'], false);
  }

  push(project: Project): Promise<void> {
    return this.remote(project, ['push'], true);
  }

  sync(project: Project): Promise<void> {
    return this.remote(project, ['fetch', 'pull', 'push'], true);
  }

  private async remote(project: Project, steps: RemoteStep[], tests: boolean): Promise<void> {
    if (this.isSyncing(project.id)) return;
    if (tests && !(await this.executeTestsIfEnabled(project))) return;
    await this.underSyncFlag(project, () => this.remoteSteps(project, steps));
  }

  // ---- AI message ----

  /** Asks the AI for a commit message of the staged (else the whole) diff; true when one came. */
  async aiCommit(project: Project): Promise<boolean> {
    if (this.isGenerating(project.id)) return false;
    this.status.setError(project.id, '');
    await this.profile.awaitHydration();
    if (!hasConfiguredAiKey(this.profile.profile().aiSettings)) {
      this.showAiSettings.set(true);
      return false;
    }
    this.repoAiGenerating.update((m) => withEntry(m, project.id, true));
    try {
      let diff = await this.git.getStagedDiff(project.path);
      if (!diff.trim()) diff = await this.git.getDiff(project.path, '.');
      if (!diff.trim()) {
        this.status.setError(project.id, 'No changes found to generate a commit message.');
        return false;
      }
      const message = await this.ai.generateCommitMessage(diff);
      this.setMessage(project.id, message);
      return true;
    } catch (e) {
      if (errorText(e).includes('Key is missing')) this.showAiSettings.set(true);
      else this.status.setError(project.id, parseAiError(e));
      return false;
    } finally {
      this.repoAiGenerating.update((m) => withEntry(m, project.id, false));
    }
  }
}
