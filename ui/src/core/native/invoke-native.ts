import { nodaraShell } from './nodara-shell';

export const DESKTOP_ONLY = 'Desktop only feature';

/** Runs a native command by name; outside the desktop shell it fails at once. */
export async function invokeNative<T>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const shell = nodaraShell();
  if (!shell) throw new Error(DESKTOP_ONLY);
  try {
    return (await shell.invoke(command, args)) as T;
  } catch (e) {
    throw e instanceof Error ? e : new Error(String(e));
  }
}

/** Calls a plug-in operation of the desktop shell; outside it fails at once. */
export async function callPlugin<T>(
  name: string,
  operation: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const shell = nodaraShell();
  if (!shell) throw new Error(DESKTOP_ONLY);
  try {
    return (await shell.plugin(name, operation, args)) as T;
  } catch (e) {
    throw e instanceof Error ? e : new Error(String(e));
  }
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
