// The desktop host's native dialogs (GTK windows under Xvfb), answered as a user would: found on
// the X server with xdotool, answered from the keyboard through the X server, and read through
// the accessibility bus (accessible-window.py) so that each key is pressed once the dialog shows
// what it acts on. A folder list loads after the folder changes; keys pressed before it has
// loaded act on the old list, so every step checks what the dialog now shows and presses again
// what did not take, until the dialog shows the intended answer.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';

const run = promisify(execFile);
const READER = join(import.meta.dirname, 'accessible-window.py');
// Debian's own interpreter: its GObject bindings read the accessibility bus (a python3 first on
// PATH may be another build without them).
const PYTHON = '/usr/bin/python3';
const SETTLE_MS = 300;

const exactTitle = (title) => `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
const sameNames = (a, b) => JSON.stringify([...a].sort()) === JSON.stringify([...b].sort());

/** The native dialogs of the app running with `env` (its DISPLAY and session bus). */
export function nativeDialogs(env) {
  const xdotool = async (...args) => (await run('xdotool', args, { env, timeout: 10_000 })).stdout;

  /** The X window of the visible dialog titled exactly `title`, waiting up to `timeoutMs`. */
  async function find(title, timeoutMs = 20_000) {
    try {
      const { stdout } = await run(
        'xdotool',
        ['search', '--sync', '--onlyvisible', '--name', exactTitle(title)],
        { env, timeout: timeoutMs },
      );
      return stdout.trim().split('\n')[0];
    } catch (error) {
      if (error.killed)
        assert.fail(`no dialog titled "${title}" appeared within ${timeoutMs / 1000} s`);
      throw error;
    }
  }

  async function isOpen(title) {
    try {
      return (await xdotool('search', '--onlyvisible', '--name', exactTitle(title))).trim() !== '';
    } catch {
      return false; // xdotool exits 1 while no window matches
    }
  }

  /** Focuses the window and presses `keys`: a string is a key combination, {type} typed text. */
  async function press(id, ...keys) {
    await xdotool('windowfocus', '--sync', id);
    for (const key of keys) {
      if (key.type !== undefined) await xdotool('type', '--delay', '20', key.type);
      else await xdotool('key', key);
    }
  }

  /**
   * What the dialog shows on the accessibility bus: {found, rows, entries, labels}. A read that
   * fails (a row went away while it was read, as the list reloads) counts as not shown yet.
   */
  async function read(title) {
    try {
      const { stdout } = await run(PYTHON, [READER, title], { env, timeout: 15_000 });
      return JSON.parse(stdout);
    } catch (error) {
      return { found: false, error: String(error.stderr || error.message).trim() };
    }
  }

  /**
   * Calls `step(id, seen)` with what the dialog shows until it answers true, then waits for the
   * dialog to close. Fails after `timeoutMs` naming `what` and what the dialog showed last.
   */
  async function answer(title, what, step, timeoutMs = 40_000) {
    const id = await find(title);
    const end = Date.now() + timeoutMs;
    let seen;
    while (Date.now() < end) {
      seen = await read(title);
      if (seen.found && (await step(id, seen))) {
        for (let i = 0; i < 20 && (await isOpen(title)); i++) await sleep(100);
        if (!(await isOpen(title))) return;
      }
      await sleep(SETTLE_MS);
    }
    assert.fail(
      `the dialog "${title}" was not answered (${what}) within ${timeoutMs / 1000} s; ` +
        `it showed ${JSON.stringify(seen)}`,
    );
  }

  return {
    find,
    isOpen,
    read,

    /**
     * In a folder dialog with multiple selection, goes from the home folder into `parent` (a
     * folder of the home folder) and selects `names` there from the keyboard: the cursor keys
     * select the first, Ctrl+arrows move the cursor without touching the selection and
     * Ctrl+Space adds each other one. Then "Open".
     */
    chooseFolders(title, parent, names) {
      return answer(title, `choose ${names.join(', ')} in ${parent}`, async (id, seen) => {
        const shown = seen.rows.map((r) => r.name);
        if (names.every((n) => shown.includes(n))) {
          const selected = seen.rows.filter((r) => r.selected).map((r) => r.name);
          if (sameNames(selected, names)) {
            await press(id, 'alt+o');
            return true;
          }
          const at = names.map((n) => shown.indexOf(n)).sort((a, b) => a - b);
          const keys = ['Home', ...Array(at[0]).fill('Down')];
          for (let i = 1; i < at.length; i++)
            keys.push(...Array(at[i] - at[i - 1]).fill('ctrl+Down'), 'ctrl+space');
          await press(id, ...keys);
        } else if (shown.includes(parent)) {
          await press(id, 'Home', ...Array(shown.indexOf(parent)).fill('Down'), 'Return');
        } else {
          // It may open on its recent files: go home first.
          await press(id, 'alt+Home');
        }
        return false;
      });
    },

    /** In a single-folder dialog, types `folder` into the location bar and presses "Open". */
    chooseFolder(title, folder) {
      let typed = false;
      return answer(title, `choose ${folder}`, async (id, seen) => {
        // The location bar completes a folder with a trailing slash.
        if (typed && seen.entries.some((e) => e.replace(/\/+$/, '') === folder)) {
          await press(id, 'alt+o');
          typed = false;
          return true;
        }
        // Typed anew after an "Open" that did not take: keys dropped while the dialog set
        // itself up, or its recent-files view, where a typed path goes nowhere.
        await press(id, 'alt+Home', 'ctrl+l', 'ctrl+a', { type: folder });
        typed = true;
        return false;
      });
    },

    /** Presses `key` in the message dialog titled `title` once it shows `text`. */
    confirm(title, text, key = 'Return') {
      return answer(title, `"${text}" answered with ${key}`, async (id, seen) => {
        if (!seen.labels.includes(text)) return false;
        await press(id, key);
        return true;
      });
    },
  };
}
