export { DeepLinkService, DUPLICATE_WINDOW_MS } from './deep-link/deep-link.service';
export {
  DEEP_LINK_TARGETS,
  type DeepLinkTargets,
  type LinkedProject,
} from './deep-link/deep-link-targets';
export { LayoutService, type CollabTab } from './layout/layout.service';
export { MobileLifecycle } from './layout/mobile-lifecycle';
export {
  ModalCoordinator,
  type EditableWorkspace,
  type ProjectPrefill,
} from './layout/modal-coordinator';
export { globalRole, installStaffGuard, isStaffRole } from './layout/staff';
export { MainLayout } from './main-layout';
export { applyMobileTab } from './mobile/mobile-tabs';
export { type ActionShortcut, type NavigationItem } from './navigation/navigation-items';
export {
  ACTION_SHORTCUT_EVENT,
  NAV_SHORTCUT_EVENT,
  NavigationService,
  type CaptureResult,
} from './navigation/navigation.service';
export { shortcutDisplay } from './navigation/shortcuts';
export {
  NO_COLLAB_COUNTS,
  SHELL_HOOKS,
  SHELL_PROFILE,
  SHELL_SLOTS,
  memoryProfile,
  type CollabCounts,
  type ShellHooks,
  type ShellProfile,
  type ShellProfileAccess,
  type ShellSlots,
} from './shell-ports';
export { avatarFallback } from './sidebar/avatar';
export { VIEW_TABLE, FALLBACK_VIEW, type ViewEntry } from './views/view-table';
