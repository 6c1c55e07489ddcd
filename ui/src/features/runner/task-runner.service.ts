import { Injectable, inject, signal } from '@angular/core';
import { errorText } from '../../core/native/invoke-native';
import { Project, ProjectLogLine, ProjectStore } from '../projects';
import { ProcessExit, ProcessHost, RunningProcess } from './process-host';
import { ProjectRunnerService } from './project-runner.service';
import { ProjectTask, TaskFile, TaskStatus, TaskValues, taskTabId } from './task-model';
import { TaskLaunch, planTaskLaunch } from './task-launch';

interface LiveTask {
  pid: number | null;
  stoppedOnPurpose: boolean;
}

/** The tasks file as read: an object with a list of tasks, other keys kept. */
function parseTaskFile(text: string): TaskFile {
  const parsed = JSON.parse(text) as unknown;
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) {
    throw new Error('the tasks file is not a JSON object');
  }
  const file = parsed as Partial<TaskFile>;
  return {
    ...file,
    version: typeof file.version === 'string' ? file.version : '1.0',
    tasks: Array.isArray(file.tasks) ? file.tasks : [],
  };
}

/**
 * A project's tasks: its tasks file and scripts through the native file commands, and task runs
 * through the desktop shell, each in its own terminal tab.
 */
@Injectable({ providedIn: 'root' })
export class TaskRunner {
  private readonly host = inject(ProcessHost);
  private readonly runner = inject(ProjectRunnerService);
  private readonly store = inject(ProjectStore);
  private readonly live = new Map<string, LiveTask>();
  private readonly statuses = signal<Readonly<Record<string, TaskStatus>>>({});

  /** Task tab id → the state of its last run. */
  readonly taskStatuses = this.statuses.asReadonly();

  // ---- Files ----

  async getProjectTasks(path: string): Promise<TaskFile | null> {
    try {
      return parseTaskFile(await this.host.invoke<string>('read_tasks_json', { path }));
    } catch {
      console.warn(`[TaskRunner] No tasks for project at ${path}.`);
      return null;
    }
  }

  async saveProjectTasks(path: string, file: TaskFile): Promise<void> {
    await this.rethrowing('Failed to save the tasks file:', () =>
      this.host.invoke('write_tasks_json', { path, content: JSON.stringify(file, null, 2) }),
    );
  }

  async createScript(path: string, filename: string, content: string): Promise<void> {
    await this.rethrowing('Failed to create the script:', () =>
      this.host.invoke('create_script_file', { path, filename, content }),
    );
  }

  async readScriptFile(projectPath: string, scriptPath: string): Promise<string | null> {
    try {
      return await this.host.invoke<string>('read_script_file', { projectPath, scriptPath });
    } catch (e) {
      console.warn(`[TaskRunner] Could not read ${scriptPath}:`, errorText(e));
      return null;
    }
  }

  async deleteScriptFile(projectPath: string, scriptPath: string): Promise<void> {
    await this.rethrowing('Failed to delete the script:', () =>
      this.host.invoke('delete_script_file', { projectPath, scriptPath }),
    );
  }

  async listScriptFiles(path: string): Promise<string[]> {
    try {
      return await this.host.invoke<string[]>('list_script_files', { path });
    } catch (e) {
      console.warn('[TaskRunner] Could not list the scripts:', errorText(e));
      return [];
    }
  }

  /** Any file the user picked (the editor's script import). */
  readAbsoluteFile(path: string): Promise<string> {
    return this.host.invoke<string>('read_absolute_file', { path });
  }

  private async rethrowing(what: string, act: () => Promise<unknown>): Promise<void> {
    try {
      await act();
    } catch (e) {
      console.error(`[TaskRunner] ${what}`, errorText(e));
      throw e;
    }
  }

  // ---- Runs ----

  isRunning(tabId: string): boolean {
    return this.live.has(tabId);
  }

  async executeTask(project: Project, task: ProjectTask, values: TaskValues = {}): Promise<void> {
    const tabId = taskTabId(project.id, task.id);
    this.store.openTerminalTab(tabId, `[Task] ${task.name}`);
    if (this.live.has(tabId)) {
      this.log(tabId, `[nodara] Task "${task.name}" is already running.`, 'info');
      return;
    }
    const slot: LiveTask = { pid: null, stoppedOnPurpose: false };
    this.live.set(tabId, slot);
    this.setStatus(tabId, 'running');
    this.log(tabId, `[nodara] ▶ Iniciando Task: "${task.name}"...`, 'info');
    let exit: ProcessExit;
    try {
      const plan = planTaskLaunch(task.command, task.inputs ?? [], values, this.host.isWindows());
      this.log(tabId, `[nodara] $ ${plan.shown}`, 'info');
      const child = await this.spawn(project, plan, tabId);
      slot.pid = child.pid;
      if (slot.stoppedOnPurpose) void this.host.killTree(child.pid);
      exit = await child.exited;
    } catch (e) {
      this.forget(tabId, slot);
      if (slot.stoppedOnPurpose) return;
      this.setStatus(tabId, 'error');
      this.log(tabId, `[nodara] ✖ Erro de execução: ${errorText(e)}`, 'error');
      return;
    }
    this.forget(tabId, slot);
    if (slot.stoppedOnPurpose) return;
    if (exit.code === 0) {
      this.setStatus(tabId, 'success');
      this.log(tabId, `[nodara] ✔ Task "${task.name}" finalizada com sucesso.`, 'success');
    } else if (exit.error && exit.code === null) {
      this.setStatus(tabId, 'error');
      this.log(tabId, `[nodara] ✖ Erro ao iniciar a task: ${exit.error}`, 'error');
    } else {
      this.setStatus(tabId, 'error');
      const code = exit.code === null ? 'desconhecido' : String(exit.code);
      this.log(tabId, `[nodara] ✖ Task falhou com código ${code}.`, 'error');
    }
  }

  /**
   * Starts the planned program; a .ps1 task falls back to the .sh script beside it when pwsh is
   * not installed.
   */
  private async spawn(project: Project, plan: TaskLaunch, tabId: string): Promise<RunningProcess> {
    const onOutput = (kind: 'stdout' | 'stderr', line: string) => this.log(tabId, line, kind);
    const request = { program: plan.program, args: plan.args, cwd: project.path, env: plan.env };
    try {
      return await this.host.spawn(request, onOutput);
    } catch (e) {
      const twin = plan.shellTwin;
      if (!twin || !/program not found/.test(errorText(e))) throw e;
      const file = twin.args[0].split('/').pop() ?? '';
      if (!(await this.listScriptFiles(project.path)).includes(file)) throw e;
      this.log(tabId, `[nodara] pwsh is not installed: running ${twin.args[0]} with bash.`, 'info');
      return this.host.spawn({ ...twin, cwd: project.path }, onOutput);
    }
  }

  async stopTask(tabId: string): Promise<void> {
    const slot = this.live.get(tabId);
    if (!slot) return;
    slot.stoppedOnPurpose = true;
    this.live.delete(tabId);
    try {
      if (slot.pid !== null) await this.host.killTree(slot.pid);
    } catch (e) {
      console.error('[TaskRunner] Could not stop the task:', errorText(e));
    }
    this.log(tabId, '[nodara] ⏹ Task interrompida pelo usuário.', 'info');
    this.setStatus(tabId, 'idle');
  }

  private forget(tabId: string, slot: LiveTask): void {
    if (this.live.get(tabId) === slot) this.live.delete(tabId);
  }

  private setStatus(tabId: string, status: TaskStatus): void {
    this.statuses.update((s) => ({ ...s, [tabId]: status }));
  }

  private log(tabId: string, text: string, type: ProjectLogLine['type']): void {
    this.runner.log(tabId, text, type);
  }
}
