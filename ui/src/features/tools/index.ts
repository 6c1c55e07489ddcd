export { SoftwareHub } from './software-hub';
