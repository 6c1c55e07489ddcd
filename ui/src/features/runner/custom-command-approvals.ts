import { Injectable, inject } from '@angular/core';
import { DialogBridge } from '../../core/native/dialog-bridge';
import { Project } from '../projects';

/** This device's record of the custom start commands the user has agreed to run. */
export const APPROVED_COMMANDS_KEY = 'nodara-approved-start-commands';

async function fingerprint(projectId: string, command: string): Promise<string> {
  const bytes = new TextEncoder().encode(`${projectId}\u0000${command}`);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * A project's custom start command is synced from the service, and other admins of the workspace
 * may change it: a form of it this device has not run before is shown and must be confirmed once.
 */
@Injectable({ providedIn: 'root' })
export class CustomCommandApprovals {
  private readonly dialogs = inject(DialogBridge);

  private approved(): string[] {
    try {
      const list = JSON.parse(localStorage.getItem(APPROVED_COMMANDS_KEY) ?? '[]') as unknown;
      return Array.isArray(list) ? list.filter((x): x is string => typeof x === 'string') : [];
    } catch {
      return [];
    }
  }

  async confirmOnce(project: Project, command: string): Promise<boolean> {
    const print = await fingerprint(project.id, command);
    const known = this.approved();
    if (known.includes(print)) return true;
    const ok = await this.dialogs.confirm(
      `"${project.name}" has a custom start command that has not run on this device in this form:\n\n` +
        `${command}\n\nIt runs in ${project.path} with your permissions. Run it?`,
      { title: 'Run custom start command?', kind: 'warning' },
    );
    if (!ok) return false;
    try {
      localStorage.setItem(APPROVED_COMMANDS_KEY, JSON.stringify([...known, print]));
    } catch {
      // Not remembered: the user is asked again next time, which is the safe side.
    }
    return true;
  }
}
