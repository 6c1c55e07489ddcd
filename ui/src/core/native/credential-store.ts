import { Injectable, inject } from '@angular/core';
import { NativeService } from './native.service';

/**
 * The OS credential store through the host's credentials plug-in (Secret Service, Windows
 * Credential Manager). Entry names start with "nodara_". Values are secrets: never log them.
 * Every failure rejects with the host's text; a missing entry reads as null.
 */
@Injectable({ providedIn: 'root' })
export class CredentialStore {
  private readonly native = inject(NativeService);

  available(): boolean {
    return this.native.isDesktopShell();
  }

  async get(name: string): Promise<string | null> {
    const value = await this.native.plugin<unknown>('credentials', 'get', { name });
    return typeof value === 'string' && value ? value : null;
  }

  async set(name: string, value: string): Promise<void> {
    await this.native.plugin('credentials', 'set', { name, value });
  }

  async delete(name: string): Promise<void> {
    await this.native.plugin('credentials', 'delete', { name });
  }
}
