/**
 * A short Node.js program, run as `node -e PROGRAM FOLDER HOST`: lets an Angular or Vite
 * development server accept a tunnel's host name. The folder and host arrive as arguments, never
 * inside the program text. Prints "PATCHED" when one of the two config files existed.
 */
export const ALLOWED_HOST_PATCH = `
const fs = require('fs');
const path = require('path');
const [folder, host] = process.argv.slice(1).slice(-2);
const angular = path.join(folder, 'angular.json');
if (fs.existsSync(angular)) {
  const config = JSON.parse(fs.readFileSync(angular, 'utf8'));
  let changed = false;
  for (const project of Object.values(config.projects || {})) {
    const serve = project && project.architect && project.architect.serve;
    if (!serve) continue;
    serve.options = serve.options || {};
    const hosts = Array.isArray(serve.options.allowedHosts) ? serve.options.allowedHosts : [];
    if (!hosts.includes(host)) {
      serve.options.allowedHosts = [...hosts, host];
      changed = true;
    }
  }
  if (changed) fs.writeFileSync(angular, JSON.stringify(config, null, 2));
  console.log('PATCHED');
} else {
  const names = ['vite.config.ts', 'vite.config.js', 'vite.config.mts', 'vite.config.mjs'];
  const found = names.map((n) => path.join(folder, n)).find((f) => fs.existsSync(f));
  if (found) {
    let text = fs.readFileSync(found, 'utf8');
    const before = text;
    if (text.includes('server: {') && !text.includes('allowedHosts')) {
      text = text.replace('server: {', 'server: { allowedHosts: true,');
    } else if (text.includes('defineConfig({') && !text.includes('server: { allowedHosts:')) {
      text = text.replace('defineConfig({', 'defineConfig({ server: { allowedHosts: true },');
    }
    if (text !== before) fs.writeFileSync(found, text);
    console.log('PATCHED');
  }
}
`;
