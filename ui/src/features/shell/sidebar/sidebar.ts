import { NgComponentOutlet } from '@angular/common';
import {
  ChangeDetectionStrategy,
  Component,
  DestroyRef,
  computed,
  effect,
  inject,
  output,
  signal,
  untracked,
} from '@angular/core';
import { ApiConfigService } from '../../../core/api/api-config.service';
import { AuthService } from '../../../core/auth/auth.service';
import { PlatformService } from '../../../core/native/platform.service';
import { Icon } from '../../../shared';
import { LayoutService } from '../layout/layout.service';
import { ModalCoordinator } from '../layout/modal-coordinator';
import {
  ACTION_SHORTCUT_EVENT,
  NAV_SHORTCUT_EVENT,
  NavigationService,
} from '../navigation/navigation.service';
import { NO_COLLAB_COUNTS, SHELL_HOOKS, SHELL_PROFILE, SHELL_SLOTS } from '../shell-ports';
import { avatarFallback } from './avatar';

const MENU_CLOSE_DELAY_MS = 700;
const GLOW_MS = 1500;
/** Below this window width the sidebar starts folded. */
const NARROW_WINDOW = 768;

/** The desktop navigation strip: views, feedback, settings and the user menu. */
@Component({
  selector: 'app-sidebar',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [Icon, NgComponentOutlet],
  host: { '[class.collapsed]': '!layout.isSidebarOpen()', '[class.glow]': 'glowing()' },
  templateUrl: './sidebar.html',
  styleUrl: './sidebar.css',
})
export class Sidebar {
  protected readonly layout = inject(LayoutService);
  protected readonly nav = inject(NavigationService);
  protected readonly auth = inject(AuthService);
  protected readonly config = inject(ApiConfigService);
  private readonly modals = inject(ModalCoordinator);
  private readonly hooks = inject(SHELL_HOOKS);
  private readonly profile = inject(SHELL_PROFILE);
  protected readonly slots = inject(SHELL_SLOTS);
  readonly viewSelected = output<string>();

  protected readonly mainItems = computed(() =>
    this.nav.visibleItems().filter((i) => i.id !== 'feedback' && i.id !== 'settings'),
  );
  protected readonly feedbackItem = computed(() =>
    this.nav.visibleItems().find((i) => i.id === 'feedback'),
  );
  protected readonly collabUnread = computed(() => {
    const c = this.hooks.collabCounts?.() ?? NO_COLLAB_COUNTS;
    return (
      c.contactRequests + c.invitations + c.directMessages + c.discordChannels + c.teamChannels
    );
  });
  protected readonly userName = computed(
    () => this.profile.profile().name || this.auth.currentUser()?.name || 'Dev',
  );
  protected readonly avatar = signal<string | null>(null);
  protected readonly menuOpen = signal(false);
  protected readonly glowing = signal(false);
  private menuTimer: ReturnType<typeof setTimeout> | undefined;

  constructor() {
    effect(() => {
      const url = this.profile.profile().avatarUrl || this.auth.currentUser()?.avatarUrl;
      this.avatar.set(url || avatarFallback(this.auth.currentUser()?.id));
    });
    // A desktop window made narrower than a tablet folds the sidebar to its icons (once per
    // crossing: the user may open it again), so the view keeps room for its labels.
    const platform = inject(PlatformService);
    let wasNarrow = false;
    effect(() => {
      const narrow = platform.windowWidth() < NARROW_WINDOW;
      if (narrow && !wasNarrow) untracked(() => this.layout.isSidebarOpen.set(false));
      wasNarrow = narrow;
    });
    let first = true;
    let glowTimer: ReturnType<typeof setTimeout> | undefined;
    effect(() => {
      this.layout.isSidebarOpen();
      if (first) {
        first = false;
        return;
      }
      this.glowing.set(true);
      clearTimeout(glowTimer);
      glowTimer = setTimeout(() => this.glowing.set(false), GLOW_MS);
    });
    const onNav = (e: Event) => {
      if (this.nav.editMode()) return;
      const id = (e as CustomEvent<string>).detail;
      if (id === 'feedback') this.modals.showFeedbackModal.set(true);
      else this.select(id);
    };
    const onAction = (e: Event) => {
      const id = (e as CustomEvent<string>).detail;
      if (id === 'system.feedback') this.modals.showFeedbackModal.set(true);
      else if (id === 'workspace.search-projects') this.select('search');
    };
    window.addEventListener(NAV_SHORTCUT_EVENT, onNav);
    window.addEventListener(ACTION_SHORTCUT_EVENT, onAction);
    inject(DestroyRef).onDestroy(() => {
      window.removeEventListener(NAV_SHORTCUT_EVENT, onNav);
      window.removeEventListener(ACTION_SHORTCUT_EVENT, onAction);
      clearTimeout(this.menuTimer);
      clearTimeout(glowTimer);
    });
  }

  select(id: string): void {
    this.layout.setActiveView(id);
    this.viewSelected.emit(id);
    if (id === 'git') {
      Promise.resolve(this.hooks.refreshAllGit?.()).catch((e) =>
        console.error('[Sidebar] git refresh failed', e),
      );
    }
  }

  openFeedback(): void {
    this.modals.showFeedbackModal.set(true);
  }

  toggleMenu(): void {
    this.menuOpen.update((o) => !o);
  }

  /** Pop-up menus close a moment after the pointer leaves, unless it comes back. */
  menuLeave(): void {
    clearTimeout(this.menuTimer);
    this.menuTimer = setTimeout(() => this.menuOpen.set(false), MENU_CLOSE_DELAY_MS);
  }

  menuEnter(): void {
    clearTimeout(this.menuTimer);
  }

  openProfile(): void {
    this.menuOpen.set(false);
    this.layout.openProfile('me');
  }

  openSettings(): void {
    this.menuOpen.set(false);
    this.select('settings');
  }

  logout(): void {
    this.menuOpen.set(false);
    void this.auth.logout();
  }

  avatarFailed(): void {
    this.avatar.set(avatarFallback(this.auth.currentUser()?.id));
  }
}
