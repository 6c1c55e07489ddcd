export { ComingSoon } from './coming-soon/coming-soon';
export { ConfirmModal, type ConfirmKind } from './confirm-modal/confirm-modal';
export { markFirstView } from './first-view-mark';
export { Icon } from './icons/icon';
export { ICONS, type IconName } from './icons/icon-set';
export { WORKSPACE_COLORS, WORKSPACE_ICONS, workspaceColor, workspaceIcon } from './workspace-look';
