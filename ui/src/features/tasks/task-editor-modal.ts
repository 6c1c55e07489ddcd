import {
  ChangeDetectionStrategy,
  Component,
  OnInit,
  inject,
  input,
  output,
  signal,
} from '@angular/core';
import { FormsModule } from '@angular/forms';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { errorText } from '../../core/native/invoke-native';
import { nodaraShell } from '../../core/native/nodara-shell';
import { Icon } from '../../shared';
import {
  DEFAULT_TASK_COLOR,
  DEFAULT_TASK_ICON,
  ProjectTask,
  ShowIfCondition,
  TaskInput,
  TaskRunner,
  conditionsOf,
  inputType,
  scriptCommand,
  taskNameFromFile,
} from '../runner';
import { analyseScript, scriptFileName, scriptPathOf } from './script-analysis';
import {
  conditionChoices,
  formatOptions,
  mergeInputs,
  parseOptions,
  taskForSaving,
} from './task-draft';

const ICON_CHOICES = ['rocket', 'zap', 'terminal', 'database', 'globe', 'wrench', 'box', 'cloud'];
const COLOR_CHOICES = ['#38BDF8', '#A78BFA', '#34D399', '#FBBF24', '#F87171', '#F472B6'];

function windows(): boolean {
  return nodaraShell()?.os?.family === 'windows';
}

/** Creates and edits a task, deriving its inputs from its script. */
@Component({
  selector: 'app-task-editor-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [FormsModule, Icon],
  host: { '(document:keydown.escape)': 'closed.emit()' },
  templateUrl: './task-editor-modal.html',
  styleUrls: ['./controls.css', './task-editor-modal.css'],
})
export class TaskEditorModal implements OnInit {
  private readonly runner = inject(TaskRunner);
  private readonly dialogs = inject(DialogBridge);

  readonly task = input<ProjectTask | null>(null);
  readonly isNew = input(false);
  readonly projectPath = input.required<string>();
  readonly save = output<ProjectTask>();
  readonly remove = output<ProjectTask>();
  readonly closed = output<void>();

  protected readonly draft = signal<ProjectTask>(this.newDraft());
  protected readonly errors = signal<string[]>([]);
  protected readonly busy = signal(false);
  protected readonly icons = ICON_CHOICES;
  protected readonly colors = COLOR_CHOICES;
  protected readonly inputType = inputType;
  protected readonly conditionsOf = conditionsOf;
  protected readonly formatOptions = formatOptions;
  protected readonly placeholderHint =
    "An input's value goes into the command as ${INPUT_ID} and into the environment as NODARA_INPUT_INPUT_ID.";

  ngOnInit(): void {
    const task = this.task();
    if (!task) return;
    this.draft.set(structuredClone(task));
    if (!task.inputs?.length) void this.detectInputs(true);
  }

  private newDraft(): ProjectTask {
    return {
      id: `task-${Date.now()}`,
      name: 'New Automation',
      command: 'pwsh ./.nodara/scripts/new-script.ps1',
      icon: DEFAULT_TASK_ICON,
      color: DEFAULT_TASK_COLOR,
      inputs: [],
    };
  }

  protected patch(change: Partial<ProjectTask>): void {
    this.draft.update((d) => ({ ...d, ...change }));
  }

  // ---- Script import and analysis ----

  protected async importScript(): Promise<void> {
    const filters = [{ name: 'PowerShell Scripts', extensions: ['ps1'] }];
    if (!windows()) filters.push({ name: 'Shell Scripts', extensions: ['sh'] });
    const picked = await this.dialogs.openFile({ multiple: false, filters });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    this.busy.set(true);
    try {
      const content = await this.runner.readAbsoluteFile(path);
      const base = path.split(/[\\/]/).pop() ?? '';
      const extension = /\.sh$/i.test(base) ? 'sh' : 'ps1';
      const name = taskNameFromFile(base);
      const file = scriptFileName(name, extension);
      this.patch({ name });
      try {
        await this.runner.createScript(this.projectPath(), file, content);
      } catch (e) {
        const message = errorText(e);
        await this.dialogs.message(
          message.includes('already exists')
            ? `Script file '${file}' already exists. We will use it in the command.`
            : `Failed to save script file: ${message}`,
        );
      }
      this.patch({ command: scriptCommand(file) });
      this.addFound(analyseScript(file, content), false);
    } catch {
      await this.dialogs.message('Failed to import script file.');
    } finally {
      this.busy.set(false);
    }
  }

  /** Reads the command's script and adds the inputs it declares. */
  protected async detectInputs(quiet = false): Promise<void> {
    const path = scriptPathOf(this.draft().command);
    if (!path) {
      if (!quiet) await this.dialogs.message('Could not detect a .ps1 script path in the command.');
      return;
    }
    const text = await this.runner.readScriptFile(this.projectPath(), path);
    if (text === null) {
      if (!quiet) await this.dialogs.message(`Could not read script file at: ${path}`);
      return;
    }
    this.addFound(analyseScript(path, text), quiet);
  }

  private addFound(found: TaskInput[], quiet: boolean): void {
    if (found.length === 0) {
      if (!quiet) void this.dialogs.message('No inputs (param or Read-Host) found in the script.');
      return;
    }
    this.patch({ inputs: mergeInputs(this.draft().inputs ?? [], found) });
  }

  // ---- Inputs ----

  protected addInput(): void {
    const input: TaskInput = {
      id: `INPUT_${Date.now()}`,
      label: '',
      type: 'text',
      required: false,
    };
    this.patch({ inputs: [...(this.draft().inputs ?? []), input] });
  }

  protected updateInput(index: number, change: Partial<TaskInput>): void {
    const inputs = [...(this.draft().inputs ?? [])];
    inputs[index] = { ...inputs[index], ...change };
    this.patch({ inputs });
  }

  protected removeInput(index: number): void {
    this.patch({ inputs: (this.draft().inputs ?? []).filter((_, i) => i !== index) });
  }

  protected moveInput(index: number, by: -1 | 1): void {
    const inputs = [...(this.draft().inputs ?? [])];
    const to = index + by;
    if (to < 0 || to >= inputs.length) return;
    [inputs[index], inputs[to]] = [inputs[to], inputs[index]];
    this.patch({ inputs });
  }

  protected setOptions(index: number, text: string): void {
    this.updateInput(index, { options: parseOptions(text) });
  }

  /** Inputs a condition of the input at `index` may test: the other selects and booleans. */
  protected conditionTargets(index: number): TaskInput[] {
    return (this.draft().inputs ?? []).filter(
      (i, at) => at !== index && (inputType(i) === 'select' || inputType(i) === 'boolean'),
    );
  }

  protected choicesFor(inputId: string | undefined) {
    return conditionChoices((this.draft().inputs ?? []).find((i) => i.id === inputId));
  }

  protected addCondition(index: number): void {
    const input = this.draft().inputs![index];
    this.updateInput(index, { showIf: [...conditionsOf(input), { inputId: '', value: '' }] });
  }

  protected updateCondition(index: number, at: number, change: Partial<ShowIfCondition>): void {
    const conditions = [...conditionsOf(this.draft().inputs![index])];
    const next = { ...conditions[at], ...change };
    if (change.inputId !== undefined) next.value = this.choicesFor(change.inputId)[0]?.value ?? '';
    conditions[at] = next;
    this.updateInput(index, { showIf: conditions });
  }

  protected removeCondition(index: number, at: number): void {
    const conditions = conditionsOf(this.draft().inputs![index]).filter((_, i) => i !== at);
    this.updateInput(index, { showIf: conditions });
  }

  // ---- Save and delete ----

  protected submit(): void {
    const draft = this.draft();
    const errors: string[] = [];
    if (!draft.name.trim()) errors.push('Name is required.');
    if (!draft.command.trim()) errors.push('Command is required.');
    this.errors.set(errors);
    if (errors.length === 0) this.save.emit(taskForSaving(draft));
  }

  protected delete(): void {
    this.remove.emit(this.draft());
  }
}
