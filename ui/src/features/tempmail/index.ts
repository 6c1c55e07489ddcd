export { TempmailView } from './tempmail-view';
