import { DestroyRef, Injectable, computed, inject, signal } from '@angular/core';
import { nodaraShell } from './nodara-shell';

const NARROW_WIDTH = 768;
const KEYBOARD_THRESHOLD = 120;

interface CapacitorGlobal {
  isNativePlatform?: () => boolean;
}

/** Where the interface runs: the desktop shell, a plain browser or a phone. */
@Injectable({ providedIn: 'root' })
export class PlatformService {
  readonly isMobile = signal(false);
  readonly isDesktop = signal(false);
  readonly isNativeMobile = signal(false);
  readonly isWeb = signal(true);
  readonly isDesktopShell = signal(false);
  readonly windowWidth = signal(typeof window !== 'undefined' ? window.innerWidth : 1200);
  readonly isKeyboardOpen = signal(false);
  readonly viewportHeight = signal(typeof window !== 'undefined' ? window.innerHeight : 0);
  readonly activeMobileTab = signal('chats');

  readonly canRunLocalProcesses = computed(() => this.isDesktop());
  readonly canManageDocker = computed(() => this.isDesktop());
  readonly canAccessLocalFileSystem = computed(() => this.isDesktop());
  readonly canUsePushNotifications = computed(
    () => this.isNativeMobile() || (typeof window !== 'undefined' && 'Notification' in window),
  );

  constructor() {
    this.detectEnvironment();
    if (typeof window === 'undefined') return;

    let resizeTimer: ReturnType<typeof setTimeout> | undefined;
    const onResize = () => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => {
        this.windowWidth.set(window.innerWidth);
        this.detectEnvironment();
      }, 100);
    };
    window.addEventListener('resize', onResize);

    const viewport = window.visualViewport;
    const onViewport = () => this.updateKeyboardState();
    viewport?.addEventListener('resize', onViewport);
    viewport?.addEventListener('scroll', onViewport);

    inject(DestroyRef).onDestroy(() => {
      clearTimeout(resizeTimer);
      window.removeEventListener('resize', onResize);
      viewport?.removeEventListener('resize', onViewport);
      viewport?.removeEventListener('scroll', onViewport);
    });
  }

  detectEnvironment(): void {
    if (nodaraShell()) {
      this.isDesktopShell.set(true);
      this.isDesktop.set(true);
      this.isMobile.set(false);
      this.isNativeMobile.set(false);
      this.isWeb.set(false);
      return;
    }
    this.isDesktopShell.set(false);
    const capacitor = (globalThis as { Capacitor?: CapacitorGlobal }).Capacitor;
    const nativeMobile = !!capacitor?.isNativePlatform?.();
    const width = typeof window !== 'undefined' ? window.innerWidth : 1200;
    const narrow = width < NARROW_WIDTH;
    this.isNativeMobile.set(nativeMobile);
    this.isDesktop.set(!nativeMobile && !narrow);
    this.isMobile.set(narrow || nativeMobile);
    this.isWeb.set(!nativeMobile);
  }

  private updateKeyboardState(): void {
    const viewport = window.visualViewport;
    if (!viewport) return;
    const open = window.innerHeight - viewport.height > KEYBOARD_THRESHOLD;
    this.isKeyboardOpen.set(open);
    this.viewportHeight.set(Math.round(viewport.height));
    document.documentElement.classList.toggle('keyboard-open', open);
    document.body.classList.toggle('keyboard-open', open);
  }
}
