import { Injectable, inject } from '@angular/core';
import { callPlugin, errorText } from './invoke-native';
import { PlatformService } from './platform.service';

export interface DialogOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

export interface OpenFileOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

/** Native message and confirmation boxes, with the browser's own as fallback. */
@Injectable({ providedIn: 'root' })
export class DialogBridge {
  private readonly platform = inject(PlatformService);

  async confirm(message: string, options: DialogOptions = {}): Promise<boolean> {
    if (this.platform.isDesktop()) {
      try {
        return await callPlugin<boolean>('dialog', 'message', {
          message,
          ...options,
          buttons: 'ok_cancel',
        });
      } catch (e) {
        console.warn('[DialogBridge] native confirm failed:', errorText(e));
      }
    }
    return typeof window !== 'undefined' ? window.confirm(message) : false;
  }

  async message(message: string, options: DialogOptions = {}): Promise<void> {
    if (this.platform.isDesktop()) {
      try {
        await callPlugin('dialog', 'message', { message, ...options, buttons: 'ok' });
        return;
      } catch (e) {
        console.warn('[DialogBridge] native message failed:', errorText(e));
      }
    }
    if (typeof window !== 'undefined') window.alert(message);
  }

  async openFile(options: OpenFileOptions = {}): Promise<string | string[] | null> {
    if (!this.platform.isDesktop()) return null;
    try {
      return await callPlugin<string | string[] | null>('dialog', 'open', { ...options });
    } catch (e) {
      console.warn('[DialogBridge] native open failed:', errorText(e));
      return null;
    }
  }
}
