import { ChangeDetectionStrategy, Component, input, output } from '@angular/core';

@Component({
  selector: 'app-legal-modal',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="backdrop" (click)="closed.emit()" aria-hidden="true"></div>
    <div class="modal" role="dialog" aria-modal="true">
      @if (doc() === 'terms') {
        <h2>Terms of Service</h2>
        <p>
          Nodara is provided to help you manage your development workspaces. You are responsible for
          the projects, repositories and secrets you connect to it, and for keeping your credentials
          safe. Do not use the service to store or share content you have no right to.
        </p>
      } @else {
        <h2>Privacy Policy</h2>
        <p>
          Nodara keeps your projects on your machine. The service stores your account, profile and
          the workspace data you choose to synchronise. Secrets are encrypted before they leave your
          device. We never sell your data.
        </p>
      }
      <button type="button" (click)="closed.emit()">Close</button>
    </div>
  `,
  styles: `
    .backdrop {
      position: fixed;
      inset: 0;
      background: rgb(0 0 0 / 60%);
      z-index: 50;
    }
    .modal {
      position: fixed;
      z-index: 51;
      top: 50%;
      left: 50%;
      transform: translate(-50%, -50%);
      width: min(32rem, 90vw);
      padding: 1.5rem;
      border-radius: 1rem;
      background: #161a22;
      border: 1px solid #262c38;
    }
    p {
      color: #9ca3af;
      line-height: 1.5;
    }
    button {
      padding: 0.5rem 1rem;
      border-radius: 0.5rem;
      border: 0;
      background: #2f3645;
      color: inherit;
      cursor: pointer;
    }
  `,
})
export class LegalModal {
  readonly doc = input.required<'terms' | 'privacy'>();
  readonly closed = output();
}
