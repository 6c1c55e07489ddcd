import { TaskInput, TaskInputOption } from '../runner';

/** The script a task command runs, relative to the project, or null when it names none. */
export function scriptPathOf(command: string): string | null {
  const quoted = /(["'])([^"']*?\.(?:ps1|sh))\1/i.exec(command);
  if (quoted) return quoted[2];
  const ps1 = /^(.*?\.ps1)/i.exec(command);
  if (ps1) {
    const path = ps1[1]
      .trim()
      .replace(/^(?:pwsh|powershell|cmd)(?:\.exe)?\s+/i, '')
      .replace(/^(?:-c|-Command)\s+/i, '')
      .replace(/^-ExecutionPolicy\s+\S+\s+/i, '')
      .replace(/^-File\s+/i, '')
      .trim();
    return path || null;
  }
  const sh = /^(.*?\.sh)\b/.exec(command);
  if (sh) {
    const path = sh[1]
      .trim()
      .replace(/^(?:bash|sh)\s+/, '')
      .trim();
    return path || null;
  }
  return null;
}

/** The file name a script is saved under in the project: lower case, other runs as "-". */
export function scriptFileName(taskName: string, extension: 'ps1' | 'sh'): string {
  const base = taskName.toLowerCase().replace(/[^a-z0-9]+/g, '-');
  return `${base || 'new-task'}.${extension}`;
}

/** The text a new script starts with: its name and a line that prints it in cyan. */
export function starterScript(taskName: string, extension: 'ps1' | 'sh'): string {
  taskName = taskName.replace(/[\r\n]+/g, ' ');
  if (extension === 'sh') {
    const quoted = `'${`Executando ${taskName}...`.replace(/'/g, "'\\''")}'`;
    return [
      '#!/usr/bin/env bash',
      `# Nodara Task: ${taskName}`,
      '# Script autogerado',
      '',
      `printf '\\033[36m%s\\033[0m\\n' ${quoted}`,
      '',
      '# TODO: Adicione sua lógica aqui',
      '',
    ].join('\n');
  }
  const text = `Executando ${taskName}...`.replace(/'/g, "''");
  return [
    `# Nodara Task: ${taskName}`,
    '# Script autogerado',
    '',
    `Write-Host '${text}' -ForegroundColor Cyan`,
    '',
    '# TODO: Adicione sua lógica aqui',
  ].join('\r\n');
}

// ---- PowerShell ----

/** projectName → PROJECT_NAME */
export function inputIdOf(name: string): string {
  return name.replace(/([a-z0-9])([A-Z])/g, '$1_$2').toUpperCase();
}

/** projectName → "Project Name" */
function labelOf(name: string): string {
  const spaced = name.replace(/([a-z0-9])([A-Z])/g, '$1 $2');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

/** The text inside the bracket that opens at `open`, or null when it never closes. */
function enclosed(text: string, open: number): { body: string; end: number } | null {
  const pairs: Record<string, string> = { '(': ')', '[': ']', '{': '}' };
  const stack: string[] = [];
  let quote: string | null = null;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (quote) {
      if (c === quote) quote = null;
      continue;
    }
    if (c === '"' || c === "'") quote = c;
    else if (pairs[c]) stack.push(pairs[c]);
    else if (c === stack[stack.length - 1]) {
      stack.pop();
      if (stack.length === 0) return { body: text.slice(open + 1, i), end: i };
    }
  }
  return null;
}

/** Splits at commas outside brackets and quotes. */
function topLevelParts(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quote: string | null = null;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quote) {
      if (c === quote) quote = null;
    } else if (c === '"' || c === "'") quote = c;
    else if ('([{'.includes(c)) depth++;
    else if (')]}'.includes(c)) depth--;
    else if (c === ',' && depth === 0) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

/** Removes bracketed attributes, keeping what stands outside them. */
function outsideBrackets(text: string): string {
  let out = '';
  let depth = 0;
  for (const c of text) {
    if (c === '[') depth++;
    else if (c === ']') depth = Math.max(0, depth - 1);
    else if (depth === 0) out += c;
  }
  return out;
}

function quotedList(text: string): string[] {
  return [...text.matchAll(/(["'])(.*?)\1/g)].map((m) => m[2]);
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

const READ_HOST = /Read-Host\s+(?:-Prompt\s+)?(["'])(.*?)\1/gi;

function paramInputs(script: string): TaskInput[] {
  const start = /\bparam\s*\(/i.exec(script);
  if (!start) return [];
  const block = enclosed(script, start.index + start[0].length - 1);
  if (!block) return [];
  const inputs: TaskInput[] = [];
  for (const part of topLevelParts(block.body)) {
    const outside = outsideBrackets(part);
    const variable = /\$([A-Za-z_][A-Za-z0-9_]*)/.exec(outside);
    if (!variable || /^(true|false)$/i.test(variable[1])) continue;
    const name = variable[1];
    const attributes = part.slice(0, part.indexOf(`$${name}`));
    const input: TaskInput = { id: inputIdOf(name), label: labelOf(name), type: 'text' };
    const prompt = new RegExp(
      `if\\s*\\(\\s*\\$${escapeRegExp(name)}\\s*\\)\\s*\\{[^}]*\\}\\s*else\\s*\\{[^}]*?Read-Host\\s+(?:-Prompt\\s+)?(["'])(.*?)\\1`,
      'i',
    ).exec(script);
    if (prompt) input.label = prompt[2];
    if (/\[\s*switch\s*\]/i.test(attributes)) input.type = 'boolean';
    const set = /\[\s*ValidateSet\s*\(([^)]*)\)\s*\]/i.exec(attributes);
    if (set) {
      input.type = 'select';
      input.options = quotedList(set[1]).map((v) => ({ value: v, label: v }));
    }
    if (/Mandatory\s*=\s*\$true|Mandatory\s*[,)]/i.test(attributes)) input.required = true;
    const fallback = /=\s*(["'])(.*?)\1\s*$/.exec(outside.trim());
    if (fallback) input.default = fallback[2];
    inputs.push(input);
  }
  return inputs;
}

function promptInputs(script: string): TaskInput[] {
  const inputs: TaskInput[] = [];
  for (const m of script.matchAll(READ_HOST)) {
    const prompt = m[2];
    const id = prompt
      .toUpperCase()
      .replace(/[^A-Z0-9]+/g, '_')
      .replace(/^_+|_+$/g, '');
    if (!id || inputs.some((i) => i.id === id)) continue;
    const input: TaskInput = { id, label: prompt, type: 'text', required: true };
    const choices = choicesFromLabel(prompt, script.slice(Math.max(0, m.index - 500), m.index));
    if (choices) {
      input.type = 'select';
      input.options = choices;
    }
    inputs.push(input);
  }
  return inputs;
}

/**
 * Choices a question names: "(y/n)", "(a|b|c)", "[a/b]", or a numeric range whose entries the
 * script printed just before asking ("[1] Development").
 */
export function choicesFromLabel(label: string, before = ''): TaskInputOption[] | null {
  if (/[([]\s*y\s*\/\s*n\s*[)\]]/i.test(label)) {
    return [
      { value: 'Y', label: 'Yes' },
      { value: 'N', label: 'No' },
    ];
  }
  const bar = /\(([^()|]+(?:\|[^()|]+)+)\)/.exec(label);
  if (bar) return bar[1].split('|').map((v) => ({ value: v.trim(), label: v.trim() }));
  const slash = /\[([^[\]/]+(?:\/[^[\]/]+)+)\]/.exec(label);
  if (slash) return slash[1].split('/').map((v) => ({ value: v.trim(), label: v.trim() }));
  if (/\[\s*\d+\s*-\s*\d+\s*\]/.test(label)) {
    const listed = [...before.matchAll(/["']\s*\[([^\]\s]+)\]\s*([^"'\r\n]+?)\s*["']/g)].map(
      (m) => ({ value: m[1], label: m[2] }),
    );
    if (listed.length > 1) return listed;
  }
  return null;
}

/** Inputs of a PowerShell script: its param block, else its Read-Host questions. */
export function analysePowerShell(script: string): TaskInput[] {
  const fromParams = paramInputs(script);
  const inputs = fromParams.length > 0 ? fromParams : promptInputs(script);
  for (const input of inputs) {
    if (input.type !== 'text') continue;
    const choices = choicesFromLabel(input.label);
    if (choices) {
      input.type = 'select';
      input.options = choices;
    }
  }
  return inputs;
}

// ---- Shell ----

/** Variables every environment has: never a task's input. */
const ENVIRONMENT_NAMES = new Set([
  'HOME',
  'PATH',
  'USER',
  'LOGNAME',
  'SHELL',
  'PWD',
  'OLDPWD',
  'TMPDIR',
  'LANG',
  'TERM',
  'HOSTNAME',
  'IFS',
  'RANDOM',
  'LINENO',
  'SECONDS',
  'BASH_SOURCE',
  'BASH_VERSION',
  'FUNCNAME',
  'PPID',
  'UID',
  'EUID',
  'CI',
  'NO_COLOR',
  'DISPLAY',
  'XDG_RUNTIME_DIR',
]);

const INPUT_PREFIX = 'NODARA_INPUT_';

/**
 * Inputs of a shell script: the "${NAME}" variables it reads and does not set itself. A
 * "${NAME:-value}" gives the default; "NODARA_INPUT_" before a name is the runner's own prefix.
 */
export function analyseShell(script: string): TaskInput[] {
  const assigned = new Set<string>();
  for (const m of script.matchAll(
    /(?:^|[\s;&|(])(?:export\s+|local\s+|readonly\s+|declare\s+(?:-\w+\s+)?)?([A-Za-z_][A-Za-z0-9_]*)\+?=/g,
  ))
    assigned.add(m[1]);
  for (const m of script.matchAll(/\bfor\s+([A-Za-z_][A-Za-z0-9_]*)\s+in\b/g)) assigned.add(m[1]);
  for (const m of script.matchAll(
    /\bread\s+(?:-\w+\s+(?:(["']).*?\1\s+|\S+\s+)?)*([A-Za-z_][A-Za-z0-9_]*)/g,
  ))
    assigned.add(m[2]);
  const inputs: TaskInput[] = [];
  for (const m of script.matchAll(/\$\{([A-Za-z_][A-Za-z0-9_]*)(?:(:?[-=?+])([^}]*))?\}/g)) {
    const variable = m[1];
    if (ENVIRONMENT_NAMES.has(variable) || assigned.has(variable)) continue;
    const id = variable.startsWith(INPUT_PREFIX) ? variable.slice(INPUT_PREFIX.length) : variable;
    if (!id || inputs.some((i) => i.id === id)) continue;
    const words = id.toLowerCase().replace(/_+/g, ' ').trim();
    const input: TaskInput = {
      id,
      label: words.charAt(0).toUpperCase() + words.slice(1),
      type: 'text',
    };
    const operator = m[2];
    if (operator === ':-' || operator === '-' || operator === ':=' || operator === '=') {
      input.default = m[3];
    } else {
      input.required = true;
    }
    inputs.push(input);
  }
  return inputs;
}

/** Inputs of a script by its kind (the file name's extension). */
export function analyseScript(path: string, script: string): TaskInput[] {
  return /\.sh$/i.test(path) ? analyseShell(script) : analysePowerShell(script);
}
