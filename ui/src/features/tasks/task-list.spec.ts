import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { PlatformService } from '../../core/native/platform.service';
import { Project } from '../projects';
import { ProjectTask, TaskFile, TaskRunner, TaskValues } from '../runner';
import { ProjectTasks } from './task-list';

const settle = async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
};

const project = { id: 'p1', name: 'Shop', path: '/work/shop' } as Project;

/** The task runner as the list sees it, over an in-memory tasks file and scripts folder. */
class FakeTasks {
  file: TaskFile | null = null;
  scripts: string[] = [];
  created: [string, string][] = [];
  deleted: string[] = [];
  saves: TaskFile[] = [];
  runs: [ProjectTask, TaskValues][] = [];
  failSave = false;
  readonly taskStatuses = signal({});
  getProjectTasks = async () => (this.file ? structuredClone(this.file) : null);
  listScriptFiles = async () => this.scripts;
  saveProjectTasks = async (_: string, file: TaskFile) => {
    if (this.failSave) throw 'disk full';
    this.saves.push(structuredClone(file));
    this.file = structuredClone(file);
  };
  createScript = async (_: string, name: string, content: string) => {
    if (this.scripts.includes(name)) throw 'Script file already exists';
    this.created.push([name, content]);
    this.scripts.push(name);
  };
  deleteScriptFile = async (_: string, path: string) => {
    this.deleted.push(path);
    this.scripts = this.scripts.filter((s) => !path.endsWith(`/${s}`));
  };
  executeTask = async (_: Project, task: ProjectTask, values: TaskValues) =>
    void this.runs.push([task, values]);
  stopTask = async () => undefined;
}

// Compiling the component on a busy machine may take longer than the default allows.
vi.setConfig({ testTimeout: 30_000 });

describe('ProjectTasks', () => {
  let tasks: FakeTasks;
  let confirms: string[];
  let el: HTMLElement;
  let component: ProjectTasks;
  let ran: number;

  async function mount() {
    const fixture = TestBed.createComponent(ProjectTasks);
    fixture.componentRef.setInput('project', project);
    component = fixture.componentInstance;
    ran = 0;
    component.ran.subscribe(() => ran++);
    el = fixture.nativeElement;
    fixture.detectChanges();
    await settle();
    fixture.detectChanges();
    await fixture.whenStable();
    return fixture;
  }

  beforeEach(() => {
    tasks = new FakeTasks();
    confirms = [];
    TestBed.configureTestingModule({
      providers: [
        { provide: TaskRunner, useValue: tasks },
        {
          provide: DialogBridge,
          useValue: {
            confirm: async (m: string) => (confirms.push(m), true),
            message: async () => undefined,
          },
        },
        { provide: PlatformService, useValue: { isDesktop: () => true } },
      ],
    });
  });

  it('says when there are no tasks, and adds a task for each script no task runs', async () => {
    const fixture = await mount();
    fixture.detectChanges();
    expect(el.textContent).toContain('No tasks found.');
    expect(tasks.saves).toEqual([]);

    tasks.scripts = ['build-all.ps1', 'build-all.sh'];
    await component.load();
    expect(tasks.saves.length).toBe(1);
    expect(tasks.file!.tasks.map((t) => [t.name, t.command])).toEqual([
      ['Build All', 'pwsh ./.nodara/scripts/build-all.ps1'],
    ]);
    await component.load();
    expect(tasks.saves.length).toBe(1);
  });

  it('asks for inputs, shows a conditional one only while its condition holds, and requires answers', async () => {
    tasks.file = {
      version: '1.0',
      tasks: [
        { id: 'plain', name: 'Plain', command: 'npm run build' },
        {
          id: 'deploy',
          name: 'Deploy',
          command: 'bash ./x.sh ${target}',
          inputs: [
            { id: 'target', label: 'Target', type: 'text', required: true },
            { id: 'dry', label: 'Dry run', type: 'boolean' },
            {
              id: 'why',
              label: 'Why',
              type: 'text',
              required: true,
              showIf: { inputId: 'dry', value: 'true' },
            },
          ],
        },
      ],
    };
    const fixture = await mount();
    const runButtons = () => el.querySelectorAll<HTMLButtonElement>('[data-testid=run-task]');
    runButtons()[0].click();
    await settle();
    expect(tasks.runs).toEqual([[tasks.file.tasks[0], {}]]);
    expect(ran).toBe(0);

    runButtons()[1].click();
    fixture.detectChanges();
    await fixture.whenStable();
    const labels = () =>
      [...el.querySelectorAll('[data-testid=task-inputs] label')].map((l) =>
        l.textContent!.replace(/\s+/g, ' ').trim(),
      );
    expect(labels()).toEqual(['Target *', 'Dry run']);
    el.querySelector<HTMLButtonElement>('[data-testid=confirm-task]')!.click();
    fixture.detectChanges();
    expect(el.textContent).toContain('Target is required.');
    expect(tasks.runs.length).toBe(1);

    const target = el.querySelector<HTMLInputElement>('input[data-input-id=target]')!;
    target.value = 'prod; rm -rf /';
    target.dispatchEvent(new Event('input'));
    const dry = el.querySelector<HTMLInputElement>('input[type=checkbox]')!;
    dry.checked = true;
    dry.dispatchEvent(new Event('change'));
    fixture.detectChanges();
    await fixture.whenStable();
    expect(labels()).toEqual(['Target *', 'Dry run', 'Why *']);
    dry.checked = false;
    dry.dispatchEvent(new Event('change'));
    fixture.detectChanges();
    await fixture.whenStable();
    expect(labels()).toEqual(['Target *', 'Dry run']);
    el.querySelector<HTMLButtonElement>('[data-testid=confirm-task]')!.click();
    await settle();
    expect(tasks.runs[1][1]).toEqual({ target: 'prod; rm -rf /', dry: false, why: '' });
    expect(ran).toBe(1);
  });

  it('saves a new task with a starter script and deletes a task after asking', async () => {
    tasks.file = { version: '1.0', tasks: [] };
    await mount();
    const created: ProjectTask = {
      id: 'task-1',
      name: 'Ship It',
      command: 'pwsh ./.nodara/scripts/ship-it.ps1 -Env ${env}',
    };
    (component as unknown as { editing: ReturnType<typeof signal> }).editing.set({
      task: null,
      isNew: true,
    });
    await (component as unknown as { saved(t: ProjectTask): Promise<void> }).saved(created);
    expect(tasks.created.map(([name]) => name)).toEqual(['ship-it.ps1']);
    expect(tasks.created[0][1]).toContain(
      "Write-Host 'Executando Ship It...' -ForegroundColor Cyan",
    );
    expect(tasks.file!.tasks).toEqual([created]);

    tasks.failSave = true;
    await (component as unknown as { remove(t: ProjectTask, s: boolean): Promise<void> }).remove(
      created,
      true,
    );
    expect(confirms).toEqual([
      'Delete task "Ship It"?\n\nThis will permanently remove it from tasks.json. This action cannot be undone.',
    ]);
    expect(tasks.file!.tasks).toEqual([created]);
    expect(tasks.deleted).toEqual([]);

    tasks.failSave = false;
    await (component as unknown as { remove(t: ProjectTask, s: boolean): Promise<void> }).remove(
      created,
      true,
    );
    expect(tasks.file!.tasks).toEqual([]);
    expect(tasks.deleted).toEqual(['./.nodara/scripts/ship-it.ps1']);
  });
});
