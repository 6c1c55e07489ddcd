/** One condition of an input's visibility: the answer to `inputId`, as text, equals `value`. */
export interface ShowIfCondition {
  inputId?: string;
  value: string;
}

export type TaskInputType = 'text' | 'select' | 'boolean';

export interface TaskInputOption {
  value: string;
  label: string;
}

export interface TaskInput {
  id: string;
  label: string;
  type: TaskInputType | string;
  options?: TaskInputOption[];
  required?: boolean;
  default?: unknown;
  showIf?: ShowIfCondition | ShowIfCondition[];
  [key: string]: unknown;
}

/** A task of the project's tasks file; keys this version does not know are kept. */
export interface ProjectTask {
  id: string;
  name: string;
  command: string;
  description?: string;
  icon?: string;
  color?: string;
  inputs?: TaskInput[];
  [key: string]: unknown;
}

export interface TaskFile {
  version: string;
  tasks: ProjectTask[];
  [key: string]: unknown;
}

export type TaskStatus = 'running' | 'success' | 'error' | 'idle';

export type TaskValues = Record<string, unknown>;

export const EMPTY_TASK_FILE: Readonly<TaskFile> = { version: '1.0', tasks: [] };
export const DEFAULT_TASK_ICON = 'rocket';
export const DEFAULT_TASK_COLOR = '#38BDF8';
/** Where a project keeps its scripts, as task commands name them. */
export const SCRIPTS_DIR = './.nodara/scripts';

/** The terminal tab of a task. */
export function taskTabId(projectId: string, taskId: string): string {
  return `task_${projectId}_${taskId}`;
}

/** An answer as text: booleans as "true"/"false", nothing as "". */
export function valueText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return JSON.stringify(value);
}

/** Any type other than the three is read as "text". */
export function inputType(input: TaskInput): TaskInputType {
  return input.type === 'select' || input.type === 'boolean' ? input.type : 'text';
}

export function conditionsOf(input: TaskInput): ShowIfCondition[] {
  const showIf = input.showIf;
  if (!showIf) return [];
  return Array.isArray(showIf) ? showIf : [showIf];
}

/**
 * Whether an input is asked: it has no conditions, or one of them holds (a condition that names
 * no input always holds).
 */
export function isInputVisible(input: TaskInput, values: TaskValues): boolean {
  const conditions = conditionsOf(input);
  if (conditions.length === 0) return true;
  return conditions.some((c) => !c.inputId || valueText(values[c.inputId]) === valueText(c.value));
}

/** The answers a form starts with: the default, else a select's first option, false, or "". */
export function initialValues(inputs: readonly TaskInput[]): TaskValues {
  const values: TaskValues = {};
  for (const input of inputs) {
    if (input.default !== undefined && input.default !== null) values[input.id] = input.default;
    else if (inputType(input) === 'select') values[input.id] = input.options?.[0]?.value ?? '';
    else if (inputType(input) === 'boolean') values[input.id] = false;
    else values[input.id] = '';
  }
  return values;
}

/** A file name as a task name: without its extension, "-" as spaces, each word capitalised. */
export function taskNameFromFile(file: string): string {
  return file
    .replace(/\.(ps1|sh)$/i, '')
    .replace(/-/g, ' ')
    .replace(/\b\w/g, (c) => c.toUpperCase());
}

/** The command that runs a script of the scripts folder: .ps1 with pwsh, .sh with bash. */
export function scriptCommand(file: string): string {
  return `${file.toLowerCase().endsWith('.sh') ? 'bash' : 'pwsh'} ${SCRIPTS_DIR}/${file}`;
}
