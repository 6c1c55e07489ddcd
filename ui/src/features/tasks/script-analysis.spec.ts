import {
  analysePowerShell,
  analyseShell,
  choicesFromLabel,
  inputIdOf,
  scriptFileName,
  scriptPathOf,
  starterScript,
} from './script-analysis';

describe('script analysis', () => {
  it('finds the script a command runs', () => {
    const cases: [string, string | null][] = [
      ['pwsh ./.nodara/scripts/deploy.ps1', './.nodara/scripts/deploy.ps1'],
      ['pwsh.exe -ExecutionPolicy Bypass -File ./a/b.ps1 -Env dev', './a/b.ps1'],
      ['powershell -Command ./x.ps1', './x.ps1'],
      ['cmd /c "./.nodara/scripts/with space.ps1"', './.nodara/scripts/with space.ps1'],
      ["pwsh -c './q.ps1' -X 1", './q.ps1'],
      ['bash ./.nodara/scripts/build.sh --fast', './.nodara/scripts/build.sh'],
      ['bash ./.shared/run.sh', './.shared/run.sh'],
      ['npm run build', null],
    ];
    for (const [command, path] of cases) expect(scriptPathOf(command), command).toBe(path);
  });

  it('names saved scripts from the task name', () => {
    expect(scriptFileName('Deploy To Prod!', 'ps1')).toBe('deploy-to-prod-.ps1');
    expect(scriptFileName('', 'ps1')).toBe('new-task.ps1');
    expect(scriptFileName('Build', 'sh')).toBe('build.sh');
    expect(inputIdOf('projectName')).toBe('PROJECT_NAME');
    expect(inputIdOf('Env')).toBe('ENV');
  });

  it('reads inputs from a param block: switches, validate sets, mandatory, prompts', () => {
    const script = [
      'param(',
      '  [Parameter(Mandatory = $true)]',
      '  [ValidateSet("dev", "prod")]',
      '  [string]$Env,',
      '  [switch]$DryRun,',
      '  [string]$projectName = "shop",',
      '  $Count',
      ')',
      'if ($projectName) { $n = $projectName } else { $n = Read-Host -Prompt "Which project?" }',
      'Read-Host "Ignored because params exist"',
    ].join('\r\n');
    expect(analysePowerShell(script)).toEqual([
      {
        id: 'ENV',
        label: 'Env',
        type: 'select',
        options: [
          { value: 'dev', label: 'dev' },
          { value: 'prod', label: 'prod' },
        ],
        required: true,
      },
      { id: 'DRY_RUN', label: 'Dry Run', type: 'boolean' },
      { id: 'PROJECT_NAME', label: 'Which project?', type: 'text', default: 'shop' },
      { id: 'COUNT', label: 'Count', type: 'text' },
    ]);
  });

  it('a single Env parameter with a validate set of dev and prod is one select input', () => {
    const inputs = analysePowerShell("param([ValidateSet('dev','prod')][string]$Env)");
    expect(inputs).toEqual([
      {
        id: 'ENV',
        label: 'Env',
        type: 'select',
        options: [
          { value: 'dev', label: 'dev' },
          { value: 'prod', label: 'prod' },
        ],
      },
    ]);
  });

  it('without parameters, every Read-Host question is a required input, choices read from it', () => {
    const script = [
      'Write-Host "[1] Development"',
      'Write-Host "[2] Production"',
      '$target = Read-Host "Target [1-2]"',
      '$ok = Read-Host -Prompt "Continue? (y/n)"',
      "$mode = Read-Host 'Mode (fast|safe|full)'",
      '$again = Read-Host "Continue? (y/n)"',
    ].join('\n');
    expect(analysePowerShell(script)).toEqual([
      {
        id: 'TARGET_1_2',
        label: 'Target [1-2]',
        type: 'select',
        required: true,
        options: [
          { value: '1', label: 'Development' },
          { value: '2', label: 'Production' },
        ],
      },
      {
        id: 'CONTINUE_Y_N',
        label: 'Continue? (y/n)',
        type: 'select',
        required: true,
        options: [
          { value: 'Y', label: 'Yes' },
          { value: 'N', label: 'No' },
        ],
      },
      {
        id: 'MODE_FAST_SAFE_FULL',
        label: 'Mode (fast|safe|full)',
        type: 'select',
        required: true,
        options: ['fast', 'safe', 'full'].map((v) => ({ value: v, label: v })),
      },
    ]);
    expect(analysePowerShell('Write-Host "nothing to ask"')).toEqual([]);
  });

  it('reads choices from a label', () => {
    expect(choicesFromLabel('Proceed [Y/N]')?.map((o) => o.value)).toEqual(['Y', 'N']);
    expect(choicesFromLabel('Pick [a/b]')?.map((o) => o.value)).toEqual(['a', 'b']);
    expect(choicesFromLabel('Pick [1-3]', '"[1] only one"')).toBeNull();
    expect(choicesFromLabel('Name')).toBeNull();
  });

  it("takes a shell script's own ${NAME} variables as inputs", () => {
    const script = [
      '#!/usr/bin/env bash',
      'set -euo pipefail',
      'OUT_DIR=build',
      'for f in a b; do echo "$f"; done',
      'read -r -p "Name? " ANSWER',
      'echo "deploying ${TARGET} to ${REGION:-eu-west-1} from ${HOME} into ${OUT_DIR}"',
      'echo "${NODARA_INPUT_RELEASE_TAG} ${ANSWER} ${TARGET}"',
    ].join('\n');
    expect(analyseShell(script)).toEqual([
      { id: 'TARGET', label: 'Target', type: 'text', required: true },
      { id: 'REGION', label: 'Region', type: 'text', default: 'eu-west-1' },
      { id: 'RELEASE_TAG', label: 'Release tag', type: 'text', required: true },
    ]);
  });

  it('starts a new script that prints its name, keeping the name out of the code', () => {
    const ps1 = starterScript("Bob's deploy", 'ps1');
    expect(ps1.split('\r\n')).toEqual([
      "# Nodara Task: Bob's deploy",
      '# Script autogerado',
      '',
      "Write-Host 'Executando Bob''s deploy...' -ForegroundColor Cyan",
      '',
      '# TODO: Adicione sua lógica aqui',
    ]);
    const sh = starterScript("it's\nrm -rf /", 'sh');
    expect(sh).toContain(`printf '\\033[36m%s\\033[0m\\n' 'Executando it'\\''s rm -rf /...'`);
    expect(sh.split('\n').filter((l) => l.startsWith('rm'))).toEqual([]);
  });
});
