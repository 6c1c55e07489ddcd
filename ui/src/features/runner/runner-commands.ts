import { LaunchCommand } from './process-host';

/** Environment of a development process, beside the app's own and the project's secrets. */
export const DEV_ENV: Readonly<Record<string, string>> = {
  NG_CLI_ANALYTICS: 'false',
  CI: 'true',
  NO_COLOR: '1',
  DOTNET_CLI_TELEMETRY_OPTOUT: '1',
  MSBUILDDISABLENODEREUSE: '1',
  DANGEROUSLY_DISABLE_HOST_CHECK: 'true',
};

/** Environment of test runs and the dependency install. */
export const QUIET_ENV: Readonly<Record<string, string>> = { CI: 'true', NO_COLOR: '1' };

export const NPM_INSTALL: LaunchCommand = {
  program: 'npm',
  args: ['install', '--no-progress', '--no-audit', '--no-fund'],
};

export const NODE_STACKS = ['angular', 'react', 'node', 'tauri'];
/** Stacks whose failed start may only lack its installed dependencies. */
export const RECOVERABLE_STACKS = ['angular', 'react', 'node'];

/** The scripts of a package.json text; null when it cannot be read as one. */
export function packageScripts(text: string | null): Record<string, string> | null {
  if (text === null) return null;
  try {
    const parsed = JSON.parse(text) as { scripts?: unknown };
    const scripts = parsed && typeof parsed === 'object' ? parsed.scripts : undefined;
    if (!scripts || typeof scripts !== 'object') return {};
    return Object.fromEntries(
      Object.entries(scripts as Record<string, unknown>).filter(
        (e): e is [string, string] => typeof e[1] === 'string',
      ),
    );
  } catch {
    return null;
  }
}

/** "start" when the package has that script, else "dev"; "start" when it cannot be read. */
export function nodeStartScript(scripts: Record<string, string> | null): 'start' | 'dev' {
  if (scripts === null) return 'start';
  return 'start' in scripts ? 'start' : 'dev';
}

/** The test command of a stack, or null when the project has none. */
export function testCommandFor(
  stack: string,
  scripts: Record<string, string> | null,
): LaunchCommand | null {
  switch (stack) {
    case 'angular':
      return { program: 'ng', args: ['test', '--watch=false'] };
    case 'dotnet':
      return { program: 'dotnet', args: ['test'] };
    case 'go':
      return { program: 'go', args: ['test', './...'] };
    case 'node':
    case 'react':
    case 'tauri': {
      const test = scripts?.['test'];
      return test !== undefined && !test.includes('no test specified')
        ? { program: 'npm', args: ['run', 'test'] }
        : null;
    }
    default:
      return null;
  }
}

/** The lines of a custom start command worth running: trimmed, without blanks and comments. */
export function customCommandLines(text: string | undefined | null): string[] {
  return (text ?? '')
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== '' && !l.startsWith('#'));
}

/**
 * How one line of the user's own start command runs: through the system's command interpreter,
 * since running that line is the whole point.
 */
export function customLineCommand(line: string, windows: boolean): LaunchCommand {
  if (windows) {
    const [program, ...args] = line.split(/\s+/);
    return { program, args };
  }
  return { program: 'sh', args: ['-c', line] };
}

/** On Windows every program starts as "cmd /c {program} {args}"; elsewhere it starts directly. */
export function forPlatform(command: LaunchCommand, windows: boolean): LaunchCommand {
  return windows ? { program: 'cmd', args: ['/c', command.program, ...command.args] } : command;
}

export function commandText(command: LaunchCommand): string {
  return [command.program, ...command.args].join(' ');
}

/** The project folder without a trailing separator. */
export function trimFolder(path: string): string {
  return path.length > 1 ? path.replace(/[\\/]+$/, '') : path;
}

/** A file path relative to the project folder, for the log. */
export function relativeTo(folder: string, file: string): string {
  const base = trimFolder(folder);
  return file.startsWith(base) ? file.slice(base.length).replace(/^[\\/]/, '') : file;
}

const STARTUP_WORDS = [
  'watch mode enabled',
  'compiled successfully',
  'bundle generation complete',
  'listening on port',
  'now listening on',
  'server started',
  'application started',
];

export function announcesStartup(text: string, hasUrl: boolean): boolean {
  if (hasUrl) return true;
  const lower = text.toLowerCase();
  return STARTUP_WORDS.some((w) => lower.includes(w));
}

/** The port an address names: its explicit port, else 80 for http and 443 for https. */
export function portOf(url: string): string | null {
  try {
    const parsed = new URL(url.replace(/\\$/, ''));
    if (parsed.port) return parsed.port;
    return parsed.protocol === 'https:' ? '443' : parsed.protocol === 'http:' ? '80' : null;
  } catch {
    return null;
  }
}

export function isLocalUrl(url: string): boolean {
  try {
    const host = new URL(url).hostname;
    return host === 'localhost' || host === '127.0.0.1';
  } catch {
    return false;
  }
}

const MISSING_DEPENDENCIES = [
  'npm install',
  'node packages may not be installed',
  'cannot find module',
];

export function mentionsMissingDependencies(lowerTail: string): boolean {
  return MISSING_DEPENDENCIES.some((w) => lowerTail.includes(w));
}
