// Screenshots of the signed-in tab frame (tab bar below 900, rail from 900) in Debian's Chromium.
// It signs in through the sign-in screen of a running server that serves the built client on the
// backend address compiled into it, with a user who already has a workspace. Usage:
//   VELMORA_EMAIL=... VELMORA_PASSWORD=... node e2e/screenshots/tab-frame.mjs [base URL] [output folder]
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const clientDir = fileURLToPath(new URL('../../client/', import.meta.url));
const { chromium } = createRequire(join(clientDir, 'package.json'))('playwright-core');

const [base = 'http://127.0.0.1:54321', outDir = '/tmp/velmora-tab-frame'] = process.argv.slice(2);
const { VELMORA_EMAIL: email, VELMORA_PASSWORD: password } = process.env;
if (!email || !password) {
  console.error('tab-frame: set VELMORA_EMAIL and VELMORA_PASSWORD');
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });

const shots = [
  { name: 'en-wide', lang: 'en', viewport: { width: 1280, height: 800 } },
  { name: 'en-narrow', lang: 'en', viewport: { width: 600, height: 800 } },
  { name: 'ar-wide', lang: 'ar', viewport: { width: 1280, height: 800 } },
  { name: 'ar-narrow', lang: 'ar', viewport: { width: 600, height: 800 } },
];

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  for (const shot of shots) {
    const context = await browser.newContext({ viewport: shot.viewport });
    const page = await context.newPage();
    await page.addInitScript((lang) => localStorage.setItem('velmora.language', lang), shot.lang);
    await page.goto(`${base}/sign-in`);
    await page.locator('input[type="email"]').fill(email);
    await page.locator('input[autocomplete="current-password"]').fill(password);
    await page.locator('form button[type="submit"]').click();
    await page.waitForSelector('nav[aria-label="Main"]', { timeout: 15_000 });
    await page.waitForTimeout(800);
    await page.screenshot({ path: join(outDir, `${shot.name}.png`) });
    await context.close();
  }
} finally {
  await browser.close();
}
console.log(`${shots.length} screenshots in ${outDir}`);
