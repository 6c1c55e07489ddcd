import { ProjectTask, TaskInput, initialValues, isInputVisible } from '../runner';
import { detectedScriptTasks } from './task-list';
import { formatOptions, mergeInputs, parseOptions, taskForSaving } from './task-draft';

describe('task drafts', () => {
  it('edits options as "value:label" text; labels may hold colons', () => {
    expect(parseOptions(' dev:Development , prod, url:http://x:1 ,, ')).toEqual([
      { value: 'dev', label: 'Development' },
      { value: 'prod', label: 'prod' },
      { value: 'url', label: 'http://x:1' },
    ]);
    expect(formatOptions(parseOptions('dev:Development,prod'))).toBe('dev:Development,prod');
  });

  it('saves conditions as one object, a list, or not at all', () => {
    const base: ProjectTask = { id: 't', name: ' Deploy ', command: ' run ', inputs: [] };
    const withConditions = (showIf: TaskInput['showIf']) =>
      taskForSaving({ ...base, inputs: [{ id: 'a', label: 'A', type: 'weird', showIf }] })
        .inputs![0];
    expect(withConditions([{ inputId: '', value: 'x' }])).toEqual({
      id: 'a',
      label: 'A',
      type: 'text',
    });
    expect(withConditions([{ inputId: 'env', value: 'prod' }, { value: 'x' }]).showIf).toEqual({
      inputId: 'env',
      value: 'prod',
    });
    expect(
      withConditions([
        { inputId: 'env', value: 'prod' },
        { inputId: 'dry', value: 'true' },
      ]).showIf,
    ).toEqual([
      { inputId: 'env', value: 'prod' },
      { inputId: 'dry', value: 'true' },
    ]);
    expect(taskForSaving(base).name).toBe('Deploy');
  });

  it('adds only inputs with new, non-empty ids', () => {
    const current: TaskInput[] = [{ id: 'ENV', label: 'Env', type: 'text' }];
    expect(
      mergeInputs(current, [
        { id: 'ENV', label: 'again', type: 'select' },
        { id: '', label: 'blank', type: 'text' },
        { id: 'NEW', label: 'New', type: 'number' },
      ]),
    ).toEqual([current[0], { id: 'NEW', label: 'New', type: 'text' }]);
  });

  it('shows an input with a condition on a boolean only while that input has the chosen value', () => {
    const inputs: TaskInput[] = [
      { id: 'dry', label: 'Dry', type: 'boolean' },
      { id: 'env', label: 'Env', type: 'select', options: [{ value: 'dev', label: 'dev' }] },
      { id: 'why', label: 'Why', type: 'text', showIf: { inputId: 'dry', value: 'true' } },
      {
        id: 'either',
        label: 'Either',
        type: 'text',
        showIf: [
          { inputId: 'env', value: 'prod' },
          { inputId: 'dry', value: 'true' },
        ],
      },
    ];
    const values = initialValues(inputs);
    expect(values).toEqual({ dry: false, env: 'dev', why: '', either: '' });
    expect(isInputVisible(inputs[2], values)).toBe(false);
    expect(isInputVisible(inputs[2], { ...values, dry: true })).toBe(true);
    expect(isInputVisible(inputs[3], { ...values, env: 'prod' })).toBe(true);
    expect(isInputVisible(inputs[3], values)).toBe(false);
  });

  it('turns scripts no task runs into auto-detected tasks', () => {
    const found = detectedScriptTasks(
      {
        version: '1.0',
        tasks: [{ id: 'a', name: 'A', command: 'pwsh ./.nodara/scripts/known-one.ps1' }],
      },
      [
        'clean-cache.sh',
        'deploy-to-prod.ps1',
        'deploy-to-prod.sh',
        'known-one.ps1',
        'known-one.sh',
      ],
    );
    expect(
      found.map(({ name, command, description, icon, color, inputs }) => ({
        name,
        command,
        description,
        icon,
        color,
        inputs,
      })),
    ).toEqual([
      {
        name: 'Clean Cache',
        command: 'bash ./.nodara/scripts/clean-cache.sh',
        description: 'Auto-detected script',
        icon: 'rocket',
        color: '#38BDF8',
        inputs: [],
      },
      {
        name: 'Deploy To Prod',
        command: 'pwsh ./.nodara/scripts/deploy-to-prod.ps1',
        description: 'Auto-detected script',
        icon: 'rocket',
        color: '#38BDF8',
        inputs: [],
      },
    ]);
    expect(found[0].id).toMatch(/^task-\d+-[0-9a-f-]{36}$/);
  });
});
