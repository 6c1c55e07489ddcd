import { LaunchCommand } from './process-host';
import { TaskInput, TaskValues, valueText } from './task-model';

/**
 * How a task's command line runs. Input values never become text that a shell reads: they reach
 * the program as whole arguments or as environment variables.
 */
export interface TaskLaunch extends LaunchCommand {
  env: Record<string, string>;
  /** The command with the answers written in, for the log only. */
  shown: string;
  /**
   * A .ps1 script run with pwsh: the .sh script beside it and the arguments it gets when pwsh is
   * not installed.
   */
  shellTwin?: LaunchCommand & { env: Record<string, string> };
}

/** Environment names a task input must never set as a bare name. */
const RESERVED_NAMES =
  /^(PATH|HOME|USER|LOGNAME|SHELL|PWD|OLDPWD|IFS|ENV|BASH_ENV|CDPATH|PS[0-9]|SHELLOPTS|BASHOPTS|GLOBIGNORE|TMPDIR|LANG|TERM|DISPLAY|LD_.*|DYLD_.*|NODE_OPTIONS|BASH_FUNC_.*)$/;

const PLACEHOLDER = /\$\{([^{}]+)\}/g;

/** The input a placeholder names (ids compare without regard to letter case). */
function inputNamed(inputs: readonly TaskInput[], name: string): TaskInput | undefined {
  const lower = name.toLowerCase();
  return inputs.find((i) => i.id.toLowerCase() === lower);
}

function isEnvName(name: string): boolean {
  return name !== '' && !name.includes('=') && !name.includes('\0');
}

/**
 * "NO_COLOR" and "NODARA_INPUT_{ID}" for every answer; a shell script also gets its own
 * "${NAME}" variables under their bare names.
 */
export function taskEnvironment(
  inputs: readonly TaskInput[],
  values: TaskValues,
  bareNames: boolean,
): Record<string, string> {
  const env: Record<string, string> = { NO_COLOR: '1' };
  for (const input of inputs) {
    const text = valueText(values[input.id]);
    const name = `NODARA_INPUT_${input.id.toUpperCase()}`;
    if (isEnvName(input.id)) env[name] = text;
    if (bareNames && /^[A-Za-z_][A-Za-z0-9_]*$/.test(input.id) && !RESERVED_NAMES.test(input.id)) {
      env[input.id] = text;
    }
  }
  return env;
}

/** The command with each known placeholder replaced by its answer (for the log). */
export function substitutePlaceholders(
  command: string,
  inputs: readonly TaskInput[],
  values: TaskValues,
): string {
  return command.replace(PLACEHOLDER, (whole, name: string) => {
    const input = inputNamed(inputs, name);
    return input ? valueText(values[input.id]) : whole;
  });
}

/** Characters a plain command may hold outside quotes: nothing a shell would act on. */
const PLAIN = /[A-Za-z0-9_./:,=@%+-]/;

/**
 * Splits a command that holds no shell syntax into its words, with each placeholder replaced by
 * its answer inside its word (so an answer never splits into more words). Null when the command
 * needs a shell: operators, redirections, expansions, globs, an assignment before the program.
 */
export function plainWords(
  command: string,
  inputs: readonly TaskInput[],
  values: TaskValues,
): string[] | null {
  const words: string[] = [];
  let word: string | null = null;
  let quote: "'" | '"' | null = null;
  for (let i = 0; i < command.length; i++) {
    const c = command[i];
    // Task files are often written for Windows, where single quotes hide nothing.
    if (c === '$') {
      const match = /^\$\{([^{}]+)\}/.exec(command.slice(i));
      const input = match ? inputNamed(inputs, match[1]) : undefined;
      if (!match || !input) return null;
      word = (word ?? '') + valueText(values[input.id]);
      i += match[0].length - 1;
      continue;
    }
    if (quote) {
      if (c === quote) quote = null;
      else if (quote === '"' && (c === '\\' || c === '`')) return null;
      else word += c;
      continue;
    }
    if (c === "'" || c === '"') {
      quote = c;
      word = word ?? '';
    } else if (c === ' ' || c === '\t') {
      if (word !== null) words.push(word);
      word = null;
    } else if (PLAIN.test(c)) {
      word = (word ?? '') + c;
    } else {
      return null;
    }
  }
  if (quote) return null;
  if (word !== null) words.push(word);
  if (words.length === 0 || words[0].includes('=')) return null;
  return words;
}

/**
 * The command as a POSIX shell script whose placeholders read positional parameters, written
 * so that the shell never splits, globs or re-reads a value in any quoting context.
 */
export function shellScriptWithParameters(
  command: string,
  inputs: readonly TaskInput[],
  values: TaskValues,
): { script: string; parameters: string[] } {
  const parameters: string[] = [];
  const slot = new Map<string, number>();
  let script = '';
  let quote: "'" | '"' | null = null;
  for (let i = 0; i < command.length; i++) {
    const c = command[i];
    const match = c === '$' ? /^\$\{([^{}]+)\}/.exec(command.slice(i)) : null;
    const input = match ? inputNamed(inputs, match[1]) : undefined;
    if (match && input) {
      let n = slot.get(input.id);
      if (n === undefined) {
        parameters.push(valueText(values[input.id]));
        n = parameters.length;
        slot.set(input.id, n);
      }
      const ref = `\${${n}}`;
      script += quote === '"' ? ref : quote === "'" ? `'"${ref}"'` : `"${ref}"`;
      i += match[0].length - 1;
      continue;
    }
    script += c;
    if (c === '\\' && quote !== "'" && i + 1 < command.length) {
      script += command[++i];
    } else if (quote) {
      if (c === quote) quote = null;
    } else if (c === "'" || c === '"') {
      quote = c;
    }
  }
  return { script, parameters };
}

const PWSH = /^(pwsh|powershell)(\.exe)?$/i;
const BASH = /^(bash|sh)$/;

/** The script a plain pwsh or bash command runs, with the words after it. */
function scriptCall(words: string[]): { kind: 'ps1' | 'sh'; index: number } | null {
  const program = words[0];
  const index = words.findIndex((w, i) => i > 0 && /\.(ps1|sh)$/i.test(w));
  if (index < 0) return null;
  const kind = words[index].toLowerCase().endsWith('.ps1') ? 'ps1' : 'sh';
  if (kind === 'ps1' && PWSH.test(program)) return { kind, index };
  if (kind === 'sh' && BASH.test(program)) return { kind, index };
  return null;
}

/** How a task's command runs on this system, with the answers given. */
export function planTaskLaunch(
  command: string,
  inputs: readonly TaskInput[],
  values: TaskValues,
  windows: boolean,
): TaskLaunch {
  const shown = substitutePlaceholders(command, inputs, values);
  if (windows) {
    // cmd reads %VAR% before it parses the line, but !VAR! (delayed expansion) after: an
    // answer read that way is never taken for an operator.
    const line = command.replace(PLACEHOLDER, (whole, name: string) => {
      const input = inputNamed(inputs, name);
      return input ? `"!NODARA_INPUT_${input.id.toUpperCase()}!"` : whole;
    });
    return {
      program: 'cmd',
      args: ['/v:on', '/c', `chcp 65001 >NUL & ${line}`],
      env: taskEnvironment(inputs, values, false),
      shown,
    };
  }
  const words = plainWords(command, inputs, values);
  if (words) {
    const call = scriptCall(words);
    const env = taskEnvironment(inputs, values, call?.kind === 'sh');
    const launch: TaskLaunch = { program: words[0], args: words.slice(1), env, shown };
    if (call?.kind === 'ps1') {
      const twin = words[call.index].replace(/\.ps1$/i, '.sh');
      launch.shellTwin = {
        program: 'bash',
        args: [twin, ...words.slice(call.index + 1)],
        env: taskEnvironment(inputs, values, true),
      };
    }
    return launch;
  }
  const { script, parameters } = shellScriptWithParameters(command, inputs, values);
  return {
    program: 'sh',
    args: ['-c', script, 'nodara-task', ...parameters],
    env: taskEnvironment(inputs, values, /\.sh\b/.test(command)),
    shown,
  };
}
