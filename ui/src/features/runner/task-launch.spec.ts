import { TaskInput } from './task-model';
import {
  planTaskLaunch,
  plainWords,
  shellScriptWithParameters,
  taskEnvironment,
} from './task-launch';

const HOSTILE = `x; rm -rf ~ $(touch pwned) \`id\` "q" 'a' \${HOME} | cat > out`;
const target: TaskInput = { id: 'target', label: 'Target', type: 'text' };
const env: TaskInput = { id: 'Env', label: 'Env', type: 'select' };
const flag: TaskInput = { id: 'dryRun', label: 'Dry run', type: 'boolean' };

describe('task launch', () => {
  it('runs a plain command as its words, an answer staying one whole argument', () => {
    const cases: { command: string; program: string; args: string[] }[] = [
      {
        command: 'bash ./.nodara/scripts/deploy.sh ${target}',
        program: 'bash',
        args: ['./.nodara/scripts/deploy.sh', HOSTILE],
      },
      {
        command: 'node tool.js --to=${TARGET} "two words" \'${target}\'',
        program: 'node',
        args: ['tool.js', `--to=${HOSTILE}`, 'two words', HOSTILE],
      },
      { command: '  npm   run build  ', program: 'npm', args: ['run', 'build'] },
    ];
    for (const c of cases) {
      const plan = planTaskLaunch(c.command, [target], { target: HOSTILE }, false);
      expect({ program: plan.program, args: plan.args }).toEqual({
        program: c.program,
        args: c.args,
      });
    }
  });

  it('leaves commands with shell syntax to sh, never as plain words', () => {
    for (const command of [
      'npm run build && npm test',
      'echo $HOME',
      'ls *.txt',
      'FOO=1 node x.js',
      'cat a | grep b',
      'echo "unterminated',
      'echo ${unknown}',
      'echo "a\\"b"',
    ]) {
      expect(plainWords(command, [target], {}), command).toBeNull();
    }
  });

  it('reads answers in a shell script as quoted positional parameters in every quoting context', () => {
    const { script, parameters } = shellScriptWithParameters(
      `echo \${target} "in \${TARGET} dq" 'in \${target} sq' \${env} && echo \\\${target} | cat`,
      [target, env],
      { target: HOSTILE, Env: 'prod' },
    );
    expect(script).toBe(
      `echo "\${1}" "in \${1} dq" 'in '"\${1}"' sq' "\${2}" && echo \\\${target} | cat`,
    );
    expect(parameters).toEqual([HOSTILE, 'prod']);
  });

  it('passes the answers to sh as separate arguments after the script', () => {
    const plan = planTaskLaunch(
      'echo ${target} | tee log.txt',
      [target],
      { target: HOSTILE },
      false,
    );
    expect(plan.program).toBe('sh');
    expect(plan.args).toEqual(['-c', 'echo "${1}" | tee log.txt', 'nodara-task', HOSTILE]);
    expect(plan.shown).toBe(`echo ${HOSTILE} | tee log.txt`);
  });

  it('sets NO_COLOR and NODARA_INPUT_{ID}, and a shell script its bare names (never reserved ones)', () => {
    const inputs: TaskInput[] = [
      target,
      flag,
      { id: 'PATH', label: 'p', type: 'text' },
      { id: 'LD_PRELOAD', label: 'l', type: 'text' },
      { id: 'has-dash', label: 'd', type: 'text' },
    ];
    const values = {
      target: 'dev',
      dryRun: true,
      PATH: '/evil',
      LD_PRELOAD: '/x.so',
      'has-dash': 'y',
    };
    expect(taskEnvironment(inputs, values, false)).toEqual({
      NO_COLOR: '1',
      NODARA_INPUT_TARGET: 'dev',
      NODARA_INPUT_DRYRUN: 'true',
      NODARA_INPUT_PATH: '/evil',
      NODARA_INPUT_LD_PRELOAD: '/x.so',
      'NODARA_INPUT_HAS-DASH': 'y',
    });
    const bare = taskEnvironment(inputs, values, true);
    expect(bare['target']).toBe('dev');
    expect(bare['dryRun']).toBe('true');
    expect(bare['PATH']).toBeUndefined();
    expect(bare['LD_PRELOAD']).toBeUndefined();
  });

  it('gives a pwsh script the .sh script beside it for systems without pwsh', () => {
    const plan = planTaskLaunch(
      'pwsh ./.nodara/scripts/deploy.ps1 -Env ${env}',
      [env],
      { Env: 'prod' },
      false,
    );
    expect(plan.program).toBe('pwsh');
    expect(plan.args).toEqual(['./.nodara/scripts/deploy.ps1', '-Env', 'prod']);
    expect(plan.shellTwin).toEqual({
      program: 'bash',
      args: ['./.nodara/scripts/deploy.sh', '-Env', 'prod'],
      env: { NO_COLOR: '1', NODARA_INPUT_ENV: 'prod', Env: 'prod' },
    });
  });

  it('on Windows reads answers with delayed expansion, after cmd has parsed the line', () => {
    const plan = planTaskLaunch(
      'pwsh ./x.ps1 -Target ${TARGET}',
      [target],
      { target: 'a & b' },
      true,
    );
    expect(plan.program).toBe('cmd');
    expect(plan.args).toEqual([
      '/v:on',
      '/c',
      'chcp 65001 >NUL & pwsh ./x.ps1 -Target "!NODARA_INPUT_TARGET!"',
    ]);
    expect(plan.env['NODARA_INPUT_TARGET']).toBe('a & b');
    expect(plan.shown).toBe('pwsh ./x.ps1 -Target a & b');
  });
});
