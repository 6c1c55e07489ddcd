import { ChangeDetectionStrategy, Component, inject } from '@angular/core';
import { AuthService } from '../core/auth/auth.service';
import { MainLayout } from '../features/shell';
import { Login } from '../core/login/login';
import { ToastContainer } from '../core/toast/toast-container';

@Component({
  selector: 'app-root',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Login, MainLayout, ToastContainer],
  template: `
    @if (auth.isBooting()) {
      <div class="boot">
        <div class="emblem" aria-hidden="true"></div>
        <p>Booting secure session...</p>
      </div>
    } @else if (auth.currentUser()) {
      <app-main-layout />
    } @else {
      <app-login />
    }
    <app-toast-container />
  `,
  styles: `
    .boot {
      min-height: 100vh;
      display: grid;
      place-content: center;
      justify-items: center;
      gap: 1rem;
      color: #9ca3af;
    }
    .emblem {
      width: 3rem;
      height: 3rem;
      border-radius: 0.75rem;
      background: linear-gradient(135deg, #9d4edd, #38bdf8);
      animation: pulse 1.2s ease-in-out infinite;
    }
    @keyframes pulse {
      50% {
        opacity: 0.4;
        transform: scale(0.92);
      }
    }
  `,
})
export class App {
  protected readonly auth = inject(AuthService);

  constructor() {
    this.auth.onLoginSuccess = () => console.info('[AppComponent] Login success detected');
  }
}
