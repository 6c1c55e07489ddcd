import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { UpdateService } from './update.service';

/** Covers the whole window while the installer downloads; the application ends when it is done. */
@Component({
  selector: 'app-update-overlay',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    @if (updates.isInstalling()) {
      <div
        class="overlay"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="updating-title"
        data-testid="update-overlay"
      >
        <div class="wordmark">Nodara</div>
        <h1 id="updating-title">Updating Nodara</h1>
        <p>
          Downloading version
          {{ updates.displayLatestVersion() || updates.displayCurrentVersion() }}
        </p>
        <div class="bar" role="progressbar" aria-label="Download progress"><span></span></div>
      </div>
    }
  `,
  styles: `
    .overlay {
      position: fixed;
      inset: 0;
      z-index: 1000;
      display: grid;
      place-content: center;
      justify-items: center;
      gap: 0.75rem;
      background: #0b0f17;
      color: #e5e7eb;
      text-align: center;
    }
    .wordmark {
      font-size: 2rem;
      font-weight: 600;
      background: linear-gradient(135deg, #a78bfa, #38bdf8);
      -webkit-background-clip: text;
      background-clip: text;
      color: transparent;
    }
    h1 {
      margin: 0;
      font-size: 1.4rem;
    }
    p {
      margin: 0;
      color: #9ca3af;
    }
    .bar {
      width: 16rem;
      height: 0.35rem;
      border-radius: 999px;
      background: #1f2937;
      overflow: hidden;
    }
    .bar span {
      display: block;
      width: 40%;
      height: 100%;
      border-radius: inherit;
      background: linear-gradient(90deg, #7c3aed, #38bdf8);
      animation: slide 1.2s ease-in-out infinite;
    }
    @keyframes slide {
      from {
        transform: translateX(-100%);
      }
      to {
        transform: translateX(250%);
      }
    }
  `,
})
export class UpdateOverlay {
  protected readonly updates = inject(UpdateService);
}
