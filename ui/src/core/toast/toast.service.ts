import { Injectable, signal } from '@angular/core';

export type ToastKind = 'info' | 'error' | 'success';

export interface Toast {
  id: string;
  title: string;
  message: string;
  kind: ToastKind;
}

const TOAST_LIFETIME_MS = 5000;

function toastId(): string {
  let id = '';
  for (let i = 0; i < 7; i++) id += Math.floor(Math.random() * 36).toString(36);
  return id;
}

/** Short notices; each one disappears 5000 ms after it was raised. */
@Injectable({ providedIn: 'root' })
export class ToastService {
  private readonly list = signal<Toast[]>([]);
  readonly toasts = this.list.asReadonly();

  showError(title: string, message: string): void {
    this.add('error', title, message);
  }

  showSuccess(title: string, message: string): void {
    this.add('success', title, message);
  }

  showInfo(title: string, message: string): void {
    this.add('info', title, message);
  }

  remove(id: string): void {
    this.list.update((all) => all.filter((t) => t.id !== id));
  }

  private add(kind: ToastKind, title: string, message: string): void {
    const toast: Toast = { id: toastId(), title, message, kind };
    this.list.update((all) => [...all, toast]);
    setTimeout(() => this.remove(toast.id), TOAST_LIFETIME_MS);
  }
}
