export { ApiClientView } from './api-client-view';
