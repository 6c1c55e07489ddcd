import { LaunchRequest, OutputHandler, ProcessExit, RunningProcess } from './process-host';

/** A child started through the fake host; the test drives its output and its end. */
export interface FakeChild {
  request: LaunchRequest;
  pid: number;
  out(line: string, kind?: 'stdout' | 'stderr'): void;
  exit(code: number | null): void;
  killed: boolean;
}

/** Stands in for the desktop shell's process plug-in and native commands in unit tests. */
export class FakeProcessHost {
  readonly children: FakeChild[] = [];
  readonly invocations: { command: string; args: Record<string, unknown> }[] = [];
  readonly executions: LaunchRequest[] = [];
  windows = false;
  /** Answers of native commands by name (a function of the arguments, or a value). */
  answers: Record<string, unknown> = {};
  /** Programs whose spawn fails with this text. */
  spawnFailures: Record<string, string> = {};
  private nextPid = 1000;

  isWindows(): boolean {
    return this.windows;
  }

  async spawn(request: LaunchRequest, onOutput: OutputHandler): Promise<RunningProcess> {
    const failure = this.spawnFailures[request.program];
    if (failure) throw failure;
    let settle!: (e: ProcessExit) => void;
    const exited = new Promise<ProcessExit>((r) => (settle = r));
    let ended = false;
    const child: FakeChild = {
      request,
      pid: this.nextPid++,
      killed: false,
      out: (line, kind = 'stdout') => {
        if (!ended) onOutput(kind, line);
      },
      exit: (code) => {
        if (ended) return;
        ended = true;
        settle({ code, signal: null });
      },
    };
    this.children.push(child);
    return { pid: child.pid, exited };
  }

  async execute(request: LaunchRequest) {
    this.executions.push(request);
    const answer = this.answers['execute'];
    return typeof answer === 'function'
      ? (answer as (r: LaunchRequest) => { code: number; stdout: string; stderr: string })(request)
      : { code: 0, stdout: '', stderr: '' };
  }

  async killTree(pid: number): Promise<void> {
    const child = this.children.find((c) => c.pid === pid);
    if (!child) return;
    child.killed = true;
    child.exit(null);
  }

  async invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    this.invocations.push({ command, args });
    const answer = this.answers[command];
    if (answer instanceof Error) throw answer.message;
    return (typeof answer === 'function' ? (answer as (a: unknown) => unknown)(args) : answer) as T;
  }

  /** The last child whose program (or "sh -c" line) matches. */
  last(program: string): FakeChild | undefined {
    return [...this.children].reverse().find((c) => c.request.program === program);
  }
}
