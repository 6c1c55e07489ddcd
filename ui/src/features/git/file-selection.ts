/**
 * Row selection of the git panel: rows are keyed "{projectId}::{change line}", and a selection
 * never spans two projects. Ctrl (or the command key) toggles a row, Shift adds the rows between
 * the anchor and the clicked row of the same list, a plain click selects that row alone.
 */

export interface FileSelection {
  readonly keys: ReadonlySet<string>;
  readonly anchor: string | null;
}

export interface FileClick {
  projectId: string;
  line: string;
  /** The lines of the list that was clicked (staged or changes), in their shown order. */
  list: readonly string[];
  toggle: boolean;
  range: boolean;
}

export const NO_SELECTION: FileSelection = { keys: new Set(), anchor: null };

export function fileKey(projectId: string, line: string): string {
  return `${projectId}::${line}`;
}

export function clickFile(current: FileSelection, click: FileClick): FileSelection {
  const key = fileKey(click.projectId, click.line);
  const first = current.keys.values().next().value;
  const start =
    first !== undefined && !first.startsWith(`${click.projectId}::`) ? NO_SELECTION : current;
  if (click.toggle) {
    const keys = new Set(start.keys);
    if (keys.has(key)) keys.delete(key);
    else keys.add(key);
    return { keys, anchor: key };
  }
  if (click.range && start.anchor !== null) {
    const keys = new Set(start.keys);
    const from = click.list.findIndex((l) => fileKey(click.projectId, l) === start.anchor);
    const to = click.list.indexOf(click.line);
    if (from < 0 || to < 0) {
      keys.add(key);
    } else {
      const [lo, hi] = from <= to ? [from, to] : [to, from];
      for (const line of click.list.slice(lo, hi + 1)) keys.add(fileKey(click.projectId, line));
    }
    return { keys, anchor: start.anchor };
  }
  return { keys: new Set([key]), anchor: key };
}
