export { DockerDashboard } from './docker-dashboard';
