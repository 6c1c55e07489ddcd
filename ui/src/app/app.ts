import { NgComponentOutlet } from '@angular/common';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  computed,
  effect,
  inject,
  untracked,
} from '@angular/core';
import { AuthService } from '../core/auth/auth.service';
import { Login } from '../core/login/login';
import { errorText } from '../core/native/invoke-native';
import { PlatformService } from '../core/native/platform.service';
import { ToastContainer } from '../core/toast/toast-container';
import {
  DeepLinkService,
  LayoutService,
  MainLayout,
  MobileLifecycle,
  ModalCoordinator,
  NavigationService,
  SHELL_HOOKS,
  SHELL_SLOTS,
  SHELL_PROFILE,
  applyMobileTab,
  globalRole,
  installStaffGuard,
  isStaffRole,
} from '../features/shell';
import { ShellRefresh } from '../features/shell/layout/shell-refresh';
import { ConfirmModal } from '../shared';

const HIGHLIGHT_MS = 2000;
const UPDATE_CHECK_DELAY_MS = 3000;
/** A hidden window draws no frames; its work starts after this wait instead. */
const FIRST_FRAME_WAIT_MS = 300;

/** Runs `work` once, right after the next frame is drawn (or after a bounded wait). */
function afterFirstFrame(work: () => void): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    work();
  };
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, FIRST_FRAME_WAIT_MS);
}

/** The page: boot screen, login or the main layout, with the app-wide listeners and modals. */
@Component({
  selector: 'app-root',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Login, MainLayout, ToastContainer, NgComponentOutlet, ConfirmModal],
  template: `
    @if (auth.isBooting()) {
      <div class="boot">
        <div class="emblem" aria-hidden="true"></div>
        <p>Booting secure session...</p>
      </div>
    } @else if (auth.currentUser()) {
      <app-main-layout />
      @if (slots.projectModals; as projectModals) {
        <ng-container *ngComponentOutlet="projectModals" />
      }
      @for (modal of slots.modals ?? []; track $index) {
        <ng-container *ngComponentOutlet="modal" />
      }
      @if (!slots.modals?.length && modals.showFeedbackModal()) {
        <app-confirm-modal
          title="Feedback"
          message="Sending feedback from the app is coming soon."
          kind="info"
          confirmText="Close"
          [hideCancel]="true"
          (confirm)="modals.showFeedbackModal.set(false)"
          (cancelAction)="modals.showFeedbackModal.set(false)"
        />
      }
      @if (!slots.modals?.length && layout.viewProfileId() && !platform.isMobile()) {
        <app-confirm-modal
          title="Profile"
          message="Profile pages are coming soon."
          kind="info"
          confirmText="Close"
          [hideCancel]="true"
          (confirm)="layout.closeProfile()"
          (cancelAction)="layout.closeProfile()"
        />
      }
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
export class AppComponent {
  protected readonly auth = inject(AuthService);
  protected readonly modals = inject(ModalCoordinator);
  protected readonly slots = inject(SHELL_SLOTS);
  protected readonly platform = inject(PlatformService);
  protected readonly layout = inject(LayoutService);
  private readonly hooks = inject(SHELL_HOOKS);
  private readonly profile = inject(SHELL_PROFILE);
  private readonly nav = inject(NavigationService);
  private readonly refresh = inject(ShellRefresh);
  private readonly destroyRef = inject(DestroyRef);

  /** Who the last login-success was for; cleared at logout. */
  private signedInAs: string | null = null;

  private readonly isStaff = computed(() =>
    isStaffRole(globalRole(this.profile.profile().globalRole, this.auth.currentUser()?.globalRole)),
  );

  constructor() {
    // 1. Lifecycle and deep links.
    inject(MobileLifecycle).start();
    inject(DeepLinkService).init();

    // 2. What's new, once per known version.
    effect(() => {
      const version = this.hooks.appVersion?.();
      if (version && version !== '…') untracked(() => this.hooks.whatsNewStartupCheck?.(version));
    });

    // 3. On a phone the bottom bar's tab picks the view.
    effect(() => {
      const tab = this.platform.activeMobileTab();
      if (this.platform.isMobile()) untracked(() => applyMobileTab(this.layout, tab));
    });

    // 4. The desktop starts on the home view.
    if (!this.platform.isMobile()) this.layout.setActiveView('home');

    // 5. Everything a login or a restored session starts, none waiting for another.
    this.auth.onLoginSuccess = () => this.onLoginSuccess();
    effect(() => {
      if (!this.auth.currentUser()) this.signedInAs = null;
    });

    // 6. Right after construction: the first view, the mobile tab events, the timers.
    queueMicrotask(() => this.afterConstruction());

    // 7. Keys the frame answers itself.
    this.listen(document, 'keydown', (e) => this.onKeyDown(e as KeyboardEvent));

    // 8. Window events from components that do not know each other.
    this.listen(window, 'jumpToWorkspaces', (e) => this.jumpToWorkspaces(e as CustomEvent));
    this.listen(window, 'viewProjectDetails', (e) => {
      const id = (e as CustomEvent<{ id?: string } | null>).detail?.id;
      this.layout.setActiveView('workspaces');
      if (id) this.modals.selectedProjectDetailsId.set(id);
    });
    this.listen(window, 'openProjectModal', () => this.modals.openNewProject());
    this.listen(window, 'openWorkspaceModal', () => this.modals.openNewWorkspace());
    this.listen(window, 'openSettings', () => this.layout.setActiveView('settings'));

    // 9. Only staff see the admin panel; a changed workspace list reloads Discord states.
    installStaffGuard(this.layout, this.isStaff);
    effect(() => {
      this.hooks.workspaceList?.();
      if (untracked(() => this.auth.currentUser())) {
        untracked(() => this.start('Discord status', () => this.hooks.loadDiscordStatus?.()));
      }
    });

    // 10. Server pushes.
    const off = [
      this.hooks.onServerChat?.(() => undefined),
      this.hooks.onWorkspaceUpdated?.(() => {
        this.start('sync', this.hooks.fullSync);
        this.start('Discord status', () => this.hooks.loadDiscordStatus?.(true));
      }),
      this.hooks.onWorkspaceDiscordUpdate?.((id) =>
        this.start('Discord status', () => this.hooks.loadDiscordStatus?.(true) ?? id),
      ),
    ];
    this.destroyRef.onDestroy(() => off.forEach((f) => f?.()));
  }

  private listen(target: EventTarget, name: string, handler: (e: Event) => void): void {
    target.addEventListener(name, handler);
    this.destroyRef.onDestroy(() => target.removeEventListener(name, handler));
  }

  /** Fire and forget: a failure is logged and the next trigger retries. */
  private start(what: string, step: (() => unknown) | undefined): void {
    if (!step) return;
    Promise.resolve()
      .then(step)
      .catch((e) => console.error(`[AppComponent] ${what} failed`, errorText(e)));
  }

  private onLoginSuccess(): void {
    console.info('[AppComponent] Login success detected — triggering cloud sync…');
    // Verifying an address in the settings renews the session of the same user: stay put.
    const id = this.auth.currentUser()?.id ?? null;
    if (!this.platform.isMobile() && id !== this.signedInAs) this.layout.setActiveView('home');
    this.signedInAs = id;
    // The main layout is what the user waits for: its first frame goes before this work.
    afterFirstFrame(() => this.startSignedInWork());
  }

  private startSignedInWork(): void {
    if (!this.auth.currentUser()) return; // signed out within that frame
    this.start('sync', this.hooks.fullSync);
    this.start('collaboration lists', this.hooks.loadCollaborationLists);
    setTimeout(() => this.start('update check', this.hooks.checkForUpdate), UPDATE_CHECK_DELAY_MS);
    this.start('Discord status', () => this.hooks.loadDiscordStatus?.());
    this.start('device key', this.hooks.publishDeviceKey);
  }

  private afterConstruction(): void {
    if (this.platform.isMobile()) {
      this.layout.setActiveView('chat');
      this.layout.setActiveCollabTab('chats');
      this.platform.activeMobileTab.set('chats');
    } else {
      this.layout.setActiveView('home');
    }
    this.listen(window, 'switchMobileTab', (e) => {
      const tab = (e as CustomEvent<string>).detail;
      if (typeof tab !== 'string') return;
      this.platform.activeMobileTab.set(tab);
      applyMobileTab(this.layout, tab);
    });
    if (this.auth.currentUser()) {
      this.start('collaboration lists', this.hooks.loadCollaborationLists);
      this.start('device key', this.hooks.publishDeviceKey);
    }
    this.refresh.start();
  }

  private onKeyDown(e: KeyboardEvent): void {
    if (e.key === 'F5' || ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'r')) {
      this.start('update check', this.hooks.checkForUpdate);
    }
    if (this.auth.currentUser() && !this.platform.isMobile() && this.nav.isFeedbackShortcut(e)) {
      e.preventDefault();
      this.modals.showFeedbackModal.set(true);
    }
  }

  private jumpToWorkspaces(e: CustomEvent<{ id?: string } | null>): void {
    this.layout.setActiveView('workspaces');
    const id = e.detail?.id;
    if (!id) return;
    this.layout.highlightedProjectId.set(id);
    setTimeout(() => {
      if (this.layout.highlightedProjectId() === id) this.layout.highlightedProjectId.set(null);
    }, HIGHLIGHT_MS);
  }
}
