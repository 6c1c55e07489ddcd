// Screenshots of the home dashboard, a workspace of 30 project cards and a project's details
// dialog, at 1280×800 and at phone size, from the web deployment served by the real service. At
// phone size the companion layout has no home dashboard (its first view is the chat), so the home
// screenshot is taken at 1280×800 only.
// Usage: node tools/screens.mjs [output folder]   (BUILD_DIR / NODARA_UI_DIST as for the e2e tests)
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { launchBrowser, uniqueEmail, logIn } from '../e2e/support/browser.mjs';
import { Service } from '../e2e/support/service.mjs';

const OUT = resolve(process.argv[2] ?? 'screens');
const PASSWORD = 'correct-horse-9';
const SIZES = [
  { name: 'desktop', width: 1280, height: 800 },
  { name: 'phone', width: 390, height: 844, touch: true },
];
const STACKS = ['angular', 'react', 'node', 'go', 'dotnet', 'docker', 'static', 'unknown'];

async function seed(page) {
  await page.waitForFunction(() => !!window.__nodaraDataLayer, null, { timeout: 20000 });
  return page.evaluate(async (stacks) => {
    const { workspaces, projects } = window.__nodaraDataLayer;
    const ws = workspaces.add(
      'Frontend Team',
      'code',
      'blue',
      'Web apps and their services',
      '# Team notes\nDeploys go out on **Tuesdays**.\n\n- Ask in #frontend before merging\n- <script>document.title = "ran"</script>',
    );
    const ids = [];
    for (let i = 0; i < 30; i++) {
      const p = await projects.addProject({
        name: i % 7 === 3 ? `customer-self-service-portal-${i}` : `service-${i}`,
        path: '',
        type: 'remote',
        icon: ['code', 'globe', 'database', 'box', 'zap'][i % 5],
        ide: ['vscode', 'antigravity2', 'none', 'cursor'][i % 4],
        workspaceId: ws.id,
        stack: stacks[i % stacks.length],
        repoUrl: `https://git.example/team/service-${i}.git`,
        description: `Service number ${i}`,
      });
      ids.push(p.id);
      if (i % 3 !== 2) {
        projects.updateProjectState(p.id, {
          isCloned: true,
          path: `/home/dev/Nodara/Projects/service-${i}`,
          isDirty: i % 4 === 0,
          needsPush: i % 5 === 0,
          status: i === 1 ? 'running' : i === 4 ? 'error' : 'idle',
          environments:
            i === 0
              ? [
                  { name: 'Dev', url: 'https://dev.example', branch: 'develop' },
                  { name: 'Prod', url: 'https://example.com', branch: 'main' },
                ]
              : undefined,
        });
      }
    }
    projects.trackProjectAccess(ids[0]);
    projects.trackProjectAccess(ids[1]);
    return ids;
  }, STACKS);
}

const service = new Service();
await service.start();
const browser = await launchBrowser();
mkdirSync(OUT, { recursive: true });
try {
  const email = uniqueEmail('screens');
  await service.verifiedAccount(email, PASSWORD);
  for (const size of SIZES) {
    const context = await browser.newContext({
      viewport: { width: size.width, height: size.height },
      isMobile: !!size.touch,
      hasTouch: !!size.touch,
    });
    await context.addInitScript(() => localStorage.setItem('nodara-e2e-data-layer', '1'));
    const page = await context.newPage();
    if (process.env.SCREENS_DEBUG) {
      page.on('console', (m) => console.log('[page]', m.type(), m.text()));
      page.on('pageerror', (e) => console.log('[pageerror]', e.message));
    }
    await page.goto(service.url);
    await logIn(page, email, PASSWORD);
    await page.locator('[data-testid=view]').first().waitFor({ timeout: 20000 });
    const ids = size.name === 'desktop' ? await seed(page) : null;
    if (!ids)
      await page.waitForFunction(() => !!window.__nodaraDataLayer, null, { timeout: 20000 });
    await page.evaluate(() => {
      const { sync } = window.__nodaraDataLayer;
      return sync.fetchAndSync();
    });
    await page.waitForTimeout(500);
    if (!size.touch) await page.screenshot({ path: `${OUT}/home-${size.name}.png` });
    await page.evaluate(() => {
      const { workspaces } = window.__nodaraDataLayer;
      const ws = workspaces.workspaces().find((w) => w.name === 'Frontend Team');
      if (ws) workspaces.setActive(ws.id);
    });
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('jumpToWorkspaces')));
    await page.locator('app-project-card').first().waitFor({ timeout: 10000 });
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${OUT}/workspace-${size.name}.png` });
    await page.locator('[data-testid=workspace-notes] button').first().click();
    await page.screenshot({ path: `${OUT}/workspace-notes-${size.name}.png` });
    await page.locator('app-project-card h3').first().click();
    await page.locator('[data-testid=project-details]').waitFor({ timeout: 10000 });
    await page.waitForTimeout(300);
    await page.screenshot({ path: `${OUT}/details-${size.name}.png` });
    await page.keyboard.press('Escape');
    await page
      .locator('[data-testid=project-details]')
      .waitFor({ state: 'detached' })
      .catch(() => {});
    await context.close();
  }
  console.log(`screenshots in ${OUT}`);
} finally {
  await browser.close();
  await service.stop();
  await service.dispose?.();
}
