export { GitView } from './git-view';
