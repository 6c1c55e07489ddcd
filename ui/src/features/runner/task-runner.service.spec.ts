import { TestBed } from '@angular/core/testing';
import { NativeService } from '../../core/native/native.service';
import { Project, ProjectLogLine, ProjectStore } from '../projects';
import { ProjectSecretService } from '../vault';
import { FakeProcessHost } from './fake-process-host';
import { ProcessHost } from './process-host';
import { ProjectRunnerService } from './project-runner.service';
import { ProjectTask } from './task-model';
import { TaskRunner } from './task-runner.service';

const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

const project = { id: 'p1', name: 'Shop', path: '/work/shop' } as Project;
const TAB = 'task_p1_t1';

function task(over: Partial<ProjectTask> = {}): ProjectTask {
  return {
    id: 't1',
    name: 'Deploy',
    command: 'bash ./.nodara/scripts/deploy.sh ${target}',
    inputs: [{ id: 'target', label: 'Target', type: 'text' }],
    ...over,
  };
}

describe('TaskRunner', () => {
  let host: FakeProcessHost;
  let tasks: TaskRunner;
  let lines: ProjectLogLine[];
  let opened: [string, string | undefined][];

  beforeEach(() => {
    host = new FakeProcessHost();
    opened = [];
    TestBed.configureTestingModule({
      providers: [
        { provide: ProcessHost, useValue: host },
        { provide: ProjectSecretService, useValue: {} },
        { provide: NativeService, useValue: {} },
        {
          provide: ProjectStore,
          useValue: { openTerminalTab: (id: string, label?: string) => opened.push([id, label]) },
        },
      ],
    });
    tasks = TestBed.inject(TaskRunner);
    lines = [];
    TestBed.inject(ProjectRunnerService).logs$.subscribe((l) => lines.push(l));
  });

  const texts = () => lines.map((l) => l.text);

  it('runs a task in its own tab and reports success and failure', async () => {
    const run = tasks.executeTask(project, task(), { target: 'a; rm -rf /' });
    await settle();
    expect(opened).toEqual([[TAB, '[Task] Deploy']]);
    expect(tasks.taskStatuses()[TAB]).toBe('running');
    const child = host.last('bash')!;
    expect(child.request).toEqual({
      program: 'bash',
      args: ['./.nodara/scripts/deploy.sh', 'a; rm -rf /'],
      cwd: '/work/shop',
      env: { NO_COLOR: '1', NODARA_INPUT_TARGET: 'a; rm -rf /', target: 'a; rm -rf /' },
    });
    child.out('deploying');
    child.exit(0);
    await run;
    expect(tasks.taskStatuses()[TAB]).toBe('success');
    expect(texts()).toEqual([
      '[nodara] ▶ Iniciando Task: "Deploy"...',
      '[nodara] $ bash ./.nodara/scripts/deploy.sh a; rm -rf /',
      'deploying',
      '[nodara] ✔ Task "Deploy" finalizada com sucesso.',
    ]);
    expect(lines.every((l) => l.projectId === TAB)).toBe(true);

    const again = tasks.executeTask(project, task(), { target: 'x' });
    await settle();
    host.last('bash')!.exit(3);
    await again;
    expect(tasks.taskStatuses()[TAB]).toBe('error');
    expect(texts().at(-1)).toBe('[nodara] ✖ Task falhou com código 3.');
  });

  it('reports a spawn failure and a process error in Portuguese, as the other task lines', async () => {
    host.spawnFailures['bash'] = 'program not found: bash';
    await tasks.executeTask(project, task(), {});
    expect(texts().at(-1)).toBe('[nodara] ✖ Erro de execução: program not found: bash');
    expect(tasks.taskStatuses()[TAB]).toBe('error');
  });

  it('stops a running task: its tree is killed, the tab says so and the task is idle', async () => {
    const run = tasks.executeTask(project, task(), {});
    await settle();
    await tasks.stopTask(TAB);
    await run;
    expect(host.last('bash')!.killed).toBe(true);
    expect(tasks.taskStatuses()[TAB]).toBe('idle');
    expect(texts().at(-1)).toBe('[nodara] ⏹ Task interrompida pelo usuário.');
    expect(tasks.isRunning(TAB)).toBe(false);
  });

  it('one process per task tab', async () => {
    void tasks.executeTask(project, task(), {});
    await settle();
    await tasks.executeTask(project, task(), {});
    expect(host.children.length).toBe(1);
    expect(texts().at(-1)).toBe('[nodara] Task "Deploy" is already running.');
  });

  it('runs the .sh script beside a .ps1 one when pwsh is not installed', async () => {
    host.spawnFailures['pwsh'] = 'program not found: pwsh';
    host.answers['list_script_files'] = ['deploy.ps1', 'deploy.sh'];
    const run = tasks.executeTask(
      project,
      task({ command: 'pwsh ./.nodara/scripts/deploy.ps1 -Target ${target}' }),
      { target: 'prod' },
    );
    await settle();
    const child = host.last('bash')!;
    expect(child.request.args).toEqual(['./.nodara/scripts/deploy.sh', '-Target', 'prod']);
    expect(child.request.env?.['target']).toBe('prod');
    child.exit(0);
    await run;
    expect(texts()).toContain(
      '[nodara] pwsh is not installed: running ./.nodara/scripts/deploy.sh with bash.',
    );

    host.answers['list_script_files'] = ['deploy.ps1'];
    await tasks.executeTask(project, task({ command: 'pwsh ./.nodara/scripts/deploy.ps1' }), {});
    expect(texts().at(-1)).toBe('[nodara] ✖ Erro de execução: program not found: pwsh');
  });

  it('reads and lists with fallbacks, and passes write failures on', async () => {
    host.answers['read_tasks_json'] = new Error('No tasks.json found');
    expect(await tasks.getProjectTasks('/p')).toBeNull();
    host.answers['read_tasks_json'] = '{"version":"1.0","tasks":[{"id":"a"}],"extra":1}';
    expect(await tasks.getProjectTasks('/p')).toEqual({
      version: '1.0',
      tasks: [{ id: 'a' }],
      extra: 1,
    });
    host.answers['read_tasks_json'] = 'not json';
    expect(await tasks.getProjectTasks('/p')).toBeNull();
    host.answers['list_script_files'] = new Error('denied');
    expect(await tasks.listScriptFiles('/p')).toEqual([]);
    host.answers['read_script_file'] = new Error('Script file not found');
    expect(await tasks.readScriptFile('/p', './.nodara/scripts/x.ps1')).toBeNull();

    host.answers['write_tasks_json'] = null;
    await tasks.saveProjectTasks('/p', { version: '1.0', tasks: [] });
    expect(host.invocations.at(-1)).toEqual({
      command: 'write_tasks_json',
      args: { path: '/p', content: '{\n  "version": "1.0",\n  "tasks": []\n}' },
    });
    host.answers['write_tasks_json'] = new Error('disk full');
    await expect(tasks.saveProjectTasks('/p', { version: '1.0', tasks: [] })).rejects.toBe(
      'disk full',
    );
    host.answers['create_script_file'] = new Error('Script file already exists');
    await expect(tasks.createScript('/p', 'x.ps1', '')).rejects.toBe('Script file already exists');
  });
});
