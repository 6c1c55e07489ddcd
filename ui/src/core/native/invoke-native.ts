import { nodaraShell } from './nodara-shell';

export const DESKTOP_ONLY = 'Desktop only feature';

/**
 * The text a native failure carries. The shell rejects with the CommandError text itself; that
 * text is passed on unchanged so that callers and users see exactly what the native side said.
 */
function commandError(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * Runs a native command by name. Rejects with the CommandError text, or with "Desktop only
 * feature" outside the desktop shell. Prefer `NativeService.invoke`, which is the same call.
 */
export async function invokeNative<T>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const shell = nodaraShell();
  if (!shell) throw DESKTOP_ONLY;
  try {
    return (await shell.invoke(command, args)) as T;
  } catch (e) {
    throw commandError(e);
  }
}

/** Calls a plug-in operation of the desktop shell; rejects like `invokeNative`. */
export async function callPlugin<T>(
  name: string,
  operation: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const shell = nodaraShell();
  if (!shell) throw DESKTOP_ONLY;
  try {
    return (await shell.plugin(name, operation, args)) as T;
  } catch (e) {
    throw commandError(e);
  }
}

/** The readable text of any failure: an Error's message, a rejected text as it is. */
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
