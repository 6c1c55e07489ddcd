import {
  ChangeDetectionStrategy,
  Component,
  computed,
  effect,
  inject,
  input,
  output,
  signal,
  untracked,
} from '@angular/core';
import { FormsModule } from '@angular/forms';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { errorText } from '../../core/native/invoke-native';
import { PlatformService } from '../../core/native/platform.service';
import { ToastService } from '../../core/toast/toast.service';
import { Icon } from '../../shared';
import { Project } from '../projects';
import {
  DEFAULT_TASK_COLOR,
  DEFAULT_TASK_ICON,
  ProjectTask,
  TaskFile,
  TaskInput,
  TaskRunner,
  TaskValues,
  initialValues,
  inputType,
  isInputVisible,
  scriptCommand,
  taskNameFromFile,
  taskTabId,
  valueText,
} from '../runner';
import { scriptPathOf, starterScript } from './script-analysis';
import { TaskEditorModal } from './task-editor-modal';

/**
 * Scripts of the folder that no task runs yet, as new tasks. A .ps1 script and the .sh script
 * beside it are one script (the task runs the .sh where there is no pwsh).
 */
export function detectedScriptTasks(file: TaskFile, scripts: readonly string[]): ProjectTask[] {
  const base = (name: string) => name.replace(/\.(ps1|sh)$/i, '');
  const used = new Set(
    scripts
      .filter((s) => file.tasks.some((t) => t.command?.includes(`.nodara/scripts/${s}`)))
      .map(base),
  );
  const found: ProjectTask[] = [];
  for (const script of scripts) {
    const name = base(script);
    const twinFirst = script.endsWith('.sh') && scripts.includes(`${name}.ps1`);
    if (used.has(name) || twinFirst) continue;
    used.add(name);
    found.push({
      id: `task-${Date.now()}-${crypto.randomUUID()}`,
      name: taskNameFromFile(script),
      command: scriptCommand(script),
      description: 'Auto-detected script',
      icon: DEFAULT_TASK_ICON,
      color: DEFAULT_TASK_COLOR,
      inputs: [],
    });
  }
  return found;
}

/** A project's tasks (the details dialog's Tasks tab): run, create, edit, delete. */
@Component({
  selector: 'app-project-tasks',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [FormsModule, Icon, TaskEditorModal],
  templateUrl: './task-list.html',
  styleUrls: ['./controls.css', './task-list.css'],
})
export class ProjectTasks {
  private readonly runner = inject(TaskRunner);
  private readonly dialogs = inject(DialogBridge);
  private readonly platform = inject(PlatformService);
  private readonly toasts = inject(ToastService);

  readonly project = input.required<Project>();
  /** A task started from the input form (the dialog closes to show its output). */
  readonly ran = output<void>();

  protected readonly loading = signal(true);
  protected readonly file = signal<TaskFile>({ version: '1.0', tasks: [] });
  protected readonly asking = signal<ProjectTask | null>(null);
  protected readonly values = signal<TaskValues>({});
  protected readonly missing = signal<string[]>([]);
  protected readonly editing = signal<{ task: ProjectTask | null; isNew: boolean } | null>(null);
  protected readonly visibleInputs = computed(() => {
    const task = this.asking();
    const values = this.values();
    return (task?.inputs ?? []).filter((i) => isInputVisible(i, values));
  });
  protected readonly inputType = inputType;
  protected readonly valueText = valueText;

  /** The folder alone: a change elsewhere in the project record does not reload the list. */
  private readonly path = computed(() => this.project().path);

  constructor() {
    effect(() => {
      const path = this.path();
      untracked(() => void this.load(path));
    });
  }

  protected status(task: ProjectTask) {
    return this.runner.taskStatuses()[taskTabId(this.project().id, task.id)] ?? 'idle';
  }

  async load(path = this.project().path): Promise<void> {
    this.loading.set(true);
    const file = (await this.runner.getProjectTasks(path)) ?? { version: '1.0', tasks: [] };
    const found = detectedScriptTasks(file, await this.runner.listScriptFiles(path));
    if (found.length > 0) {
      file.tasks = [...file.tasks, ...found];
      await this.runner.saveProjectTasks(path, file).catch(() => undefined);
    }
    this.file.set(file);
    this.loading.set(false);
  }

  protected run(task: ProjectTask): void {
    if (!task.inputs?.length) {
      void this.runner.executeTask(this.project(), task, {});
      return;
    }
    this.values.set(initialValues(task.inputs));
    this.missing.set([]);
    this.asking.set(task);
  }

  protected setValue(input: TaskInput, value: unknown): void {
    this.values.update((v) => ({ ...v, [input.id]: value }));
  }

  protected confirmRun(): void {
    const task = this.asking();
    if (!task) return;
    const values = this.values();
    const missing = this.visibleInputs()
      .filter((i) => i.required && inputType(i) !== 'boolean' && valueText(values[i.id]) === '')
      .map((i) => i.id);
    this.missing.set(missing);
    if (missing.length > 0) return;
    // Only what the user could see is sent: a hidden input keeps no stale answer.
    const sent: TaskValues = {};
    for (const input of task.inputs ?? []) {
      sent[input.id] = isInputVisible(input, values) ? values[input.id] : '';
    }
    this.asking.set(null);
    void this.runner.executeTask(this.project(), task, sent);
    this.ran.emit();
  }

  protected stop(task: ProjectTask): void {
    void this.runner.stopTask(taskTabId(this.project().id, task.id));
  }

  protected create(): void {
    this.editing.set({ task: null, isNew: true });
  }

  protected edit(task: ProjectTask): void {
    this.editing.set({ task, isNew: false });
  }

  protected async saved(task: ProjectTask): Promise<void> {
    const isNew = this.editing()?.isNew ?? false;
    const path = this.project().path;
    const current = this.file();
    const tasks = isNew
      ? [...current.tasks, task]
      : current.tasks.map((t) => (t.id === task.id ? task : t));
    if (isNew) await this.createStarterScript(task);
    try {
      await this.runner.saveProjectTasks(path, { ...current, tasks });
    } catch (e) {
      this.toasts.showError('Error', `Failed to save tasks: ${errorText(e)}`);
      return;
    }
    await this.load(path);
    this.editing.set(null);
  }

  /** A new task naming a script of the folder gets a starter script (an existing one is kept). */
  private async createStarterScript(task: ProjectTask): Promise<void> {
    const script = scriptPathOf(task.command);
    if (!task.command.includes('.nodara/scripts') || !script) return;
    const extension = /\.sh$/i.test(script) ? 'sh' : /\.ps1$/i.test(script) ? 'ps1' : null;
    if (!extension) return;
    const file = script.split(/[\\/]/).pop() ?? '';
    try {
      await this.runner.createScript(
        this.project().path,
        file,
        starterScript(task.name, extension),
      );
    } catch {
      // Already logged; an existing script is simply used.
    }
  }

  /**
   * Deletes a task after one confirmation; its script goes only once the task is gone, so a
   * cancelled delete loses nothing.
   */
  protected async remove(task: ProjectTask, deleteScript = false): Promise<void> {
    const message = this.platform.isDesktop()
      ? `Delete task "${task.name}"?\n\nThis will permanently remove it from tasks.json. This action cannot be undone.`
      : `Delete task "${task.name}"? This action cannot be undone.`;
    if (!(await this.dialogs.confirm(message, { title: 'Delete Task', kind: 'warning' }))) return;
    const path = this.project().path;
    const current = this.file();
    try {
      await this.runner.saveProjectTasks(path, {
        ...current,
        tasks: current.tasks.filter((t) => t.id !== task.id),
      });
    } catch (e) {
      this.toasts.showError('Error', `Failed to delete task: ${errorText(e)}`);
      return;
    }
    const script = deleteScript ? scriptPathOf(task.command) : null;
    if (script) await this.runner.deleteScriptFile(path, script).catch(() => undefined);
    await this.load(path);
    this.editing.set(null);
  }
}
