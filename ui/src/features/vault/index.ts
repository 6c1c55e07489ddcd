export { DevVault } from './dev-vault';
