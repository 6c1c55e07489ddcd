import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { ComponentFixture, TestBed } from '@angular/core/testing';
import { BUILD_SETTINGS } from '../../environments/build-settings';
import { environment as testSettings } from '../../environments/environment.testing';
import { httpProviders } from '../http/http-providers';
import { Login } from './login';

const API = window.location.origin;

describe('app-login', () => {
  let fixture: ComponentFixture<Login>;
  let backend: HttpTestingController;
  let el: HTMLElement;

  beforeEach(async () => {
    TestBed.configureTestingModule({
      providers: [
        { provide: BUILD_SETTINGS, useValue: testSettings },
        ...httpProviders,
        provideHttpClientTesting(),
      ],
    });
    fixture = TestBed.createComponent(Login);
    backend = TestBed.inject(HttpTestingController);
    el = fixture.nativeElement;
    await fixture.whenStable();
  });

  const type = (name: string, value: string) => {
    const input = el.querySelector<HTMLInputElement>(`input[name=${name}]`)!;
    input.value = value;
    input.dispatchEvent(new Event('input'));
  };
  const submit = async () => {
    el.querySelector<HTMLButtonElement>('button[type=submit]')!.click();
    await fixture.whenStable();
  };
  const settled = async () => {
    await vi.waitFor(() => expect(fixture.componentInstance.loading()).toBe(false));
    await fixture.whenStable();
  };
  const text = () => el.textContent!.replace(/\s+/g, ' ');

  it.each([
    ['register', 'a', '', 'Please fill in both password fields.'],
    ['register', 'a', 'b', 'Passwords do not match.'],
    ['forgot_password', 'short', 'short', 'Password must be at least 8 characters long.'],
    ['forgot_password', 'longenough', 'different1', 'Passwords do not match.'],
  ] as const)('%s with "%s"/"%s" says "%s"', async (mode, pw, confirm, message) => {
    fixture.componentInstance.setMode(mode);
    await fixture.whenStable();
    type('email', 'ana@example.com');
    type('password', pw);
    type('confirmPassword', confirm);
    await submit();
    expect(el.querySelector('[data-testid=login-error]')!.textContent!.trim()).toBe(message);
    backend.verify();
  });

  it('does nothing for an empty e-mail', async () => {
    type('password', 'secret');
    await submit();
    backend.verify();
    expect(el.querySelector('[data-testid=login-error]')).toBeNull();
  });

  it('switches to the code mode without a message when the e-mail is not verified', async () => {
    type('email', 'ana@example.com');
    type('password', 'secret123');
    await submit();
    backend
      .expectOne(`${API}/api/auth/login`)
      .flush({ error: 'email_not_verified' }, { status: 403, statusText: 'Forbidden' });
    await settled();
    expect(fixture.componentInstance.mode()).toBe('verify');
    expect(text()).toContain("We've sent a 6-digit code to ana@example.com");
    expect(el.querySelector('[data-testid=login-error]')).toBeNull();
  });

  it.each([
    [403, { error: 'account_locked' }, 'Authentication failed'],
    [400, { errors: { password: ['Too weak', 'x'], email: ['bad'] } }, 'Too weak'],
    [400, { error: 'Invalid credentials' }, 'Invalid credentials'],
    [404, 'not json', 'Authentication failed'],
  ])('login failing with %i %j shows "%s"', async (status, body, message) => {
    type('email', 'ana@example.com');
    type('password', 'secret123');
    await submit();
    backend.expectOne(`${API}/api/auth/login`).flush(body, { status, statusText: 'x' });
    await settled();
    expect(el.querySelector('[data-testid=login-error]')!.textContent!.trim()).toBe(message);
  });

  it('counts down 60 seconds after a resend and refuses another meanwhile', async () => {
    vi.useFakeTimers();
    try {
      const login = fixture.componentInstance;
      login.email.set('ana@example.com');
      login.setMode('verify_reset');
      void login.resend();
      await vi.advanceTimersByTimeAsync(0);
      const req = backend.expectOne(`${API}/api/auth/resend-code`);
      expect(req.request.body).toEqual({ email: 'ana@example.com', type: 'reset_password' });
      req.flush({});
      await vi.advanceTimersByTimeAsync(0);
      expect(login.resendIn()).toBe(60);

      await login.resend();
      backend.expectNone(`${API}/api/auth/resend-code`);
      await vi.advanceTimersByTimeAsync(59000);
      fixture.detectChanges();
      expect(text()).toContain('Resend in 1s');
      await vi.advanceTimersByTimeAsync(1000);
      fixture.detectChanges();
      expect(text()).toContain('Resend code');
    } finally {
      vi.useRealTimers();
    }
  });
});
