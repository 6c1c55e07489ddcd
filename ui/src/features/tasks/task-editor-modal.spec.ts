import { TestBed } from '@angular/core/testing';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { ProjectTask, TaskRunner } from '../runner';
import { TaskEditorModal } from './task-editor-modal';

const settle = async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
};

const PS1 = "param([ValidateSet('dev','prod')][string]$Env, [switch]$DryRun)";

// Compiling the component on a busy machine may take longer than the default allows.
vi.setConfig({ testTimeout: 30_000 });

describe('TaskEditorModal', () => {
  let scripts: Record<string, string>;
  let messages: string[];
  let saved: ProjectTask[];

  async function open(task: ProjectTask | null) {
    const fixture = TestBed.createComponent(TaskEditorModal);
    fixture.componentRef.setInput('task', task);
    fixture.componentRef.setInput('isNew', task === null);
    fixture.componentRef.setInput('projectPath', '/work/shop');
    fixture.componentInstance.save.subscribe((t) => saved.push(t));
    fixture.detectChanges();
    // The form's controls register after the first check.
    await fixture.whenStable();
    return fixture;
  }

  const button = (el: HTMLElement, id: string) =>
    el.querySelector<HTMLButtonElement>(`[data-testid=${id}]`)!;

  beforeEach(() => {
    scripts = { './.nodara/scripts/deploy.ps1': PS1 };
    messages = [];
    saved = [];
    TestBed.configureTestingModule({
      providers: [
        {
          provide: TaskRunner,
          useValue: {
            readScriptFile: async (_: string, path: string) => scripts[path] ?? null,
          },
        },
        {
          provide: DialogBridge,
          useValue: { message: async (m: string) => void messages.push(m) },
        },
      ],
    });
  });

  it('derives the inputs of an existing task without inputs from its script at once', async () => {
    const fixture = await open({
      id: 't',
      name: 'Deploy',
      command: 'pwsh ./.nodara/scripts/deploy.ps1',
    });
    await settle();
    fixture.detectChanges();
    const ids = [...fixture.nativeElement.querySelectorAll('.input-card')].map(
      (c: HTMLElement) => c.dataset['inputId'],
    );
    expect(ids).toEqual(['ENV', 'DRY_RUN']);
    expect(messages).toEqual([]);
  });

  it('says what it could not find when asked to detect inputs', async () => {
    const fixture = await open(null);
    const el: HTMLElement = fixture.nativeElement;
    const command = el.querySelector<HTMLInputElement>('[data-testid=task-command]')!;
    const detect = async (text: string) => {
      command.value = text;
      command.dispatchEvent(new Event('input'));
      button(el, 'detect-inputs').click();
      await settle();
    };
    await detect('npm run build');
    await detect('pwsh ./.nodara/scripts/missing.ps1');
    scripts['./.nodara/scripts/empty.ps1'] = 'Write-Host hi';
    await detect('pwsh ./.nodara/scripts/empty.ps1');
    expect(messages).toEqual([
      'Could not detect a .ps1 script path in the command.',
      'Could not read script file at: ./.nodara/scripts/missing.ps1',
      'No inputs (param or Read-Host) found in the script.',
    ]);
  });

  it('saves only with a name and a command, conditions naming no input dropped', async () => {
    const fixture = await open({
      id: 't',
      name: 'Deploy',
      command: 'pwsh ./x.ps1',
      inputs: [
        { id: 'env', label: 'Env', type: 'select', options: [{ value: 'dev', label: 'dev' }] },
        {
          id: 'why',
          label: 'Why',
          type: 'text',
          showIf: [{ inputId: 'env', value: 'dev' }, { value: '' }],
        },
      ],
    });
    const el: HTMLElement = fixture.nativeElement;
    const name = el.querySelector<HTMLInputElement>('[data-testid=task-name]')!;
    name.value = '   ';
    name.dispatchEvent(new Event('input'));
    button(el, 'save-task').click();
    fixture.detectChanges();
    expect(saved).toEqual([]);
    expect(el.textContent).toContain('Name is required.');
    name.value = 'Deploy now';
    name.dispatchEvent(new Event('input'));
    button(el, 'save-task').click();
    expect(saved.length).toBe(1);
    expect(saved[0].name).toBe('Deploy now');
    expect(saved[0].inputs![1].showIf).toEqual({ inputId: 'env', value: 'dev' });
  });
});
