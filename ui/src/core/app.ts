import { ChangeDetectionStrategy, Component, OnInit, signal } from '@angular/core';
import { nodaraShell } from './native/nodara-shell';

@Component({
  selector: 'app-root',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <main class="app">
      <h1>Nodara</h1>
      @if (projects(); as list) {
        <p class="scan" data-testid="scan-result">{{ list.length }} project folders</p>
      }
      @if (scanError(); as err) {
        <p class="scan error" data-testid="scan-error">{{ err }}</p>
      }
    </main>
  `,
  styles: `
    .app {
      padding: 2rem;
    }
    h1 {
      font-weight: 600;
      margin: 0 0 1rem;
    }
    .error {
      color: #dc2626;
    }
  `,
})
export class App implements OnInit {
  readonly projects = signal<string[] | null>(null);
  readonly scanError = signal<string | null>(null);

  async ngOnInit(): Promise<void> {
    const shell = nodaraShell();
    if (!shell) return;
    try {
      this.projects.set((await shell.invoke('scan_workspace', { path: '.' })) as string[]);
    } catch (e) {
      this.scanError.set(String(e));
    }
  }
}
