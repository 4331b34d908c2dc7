// Screenshots of the development kit gallery in Debian's Chromium, for looking at every element
// in both schemes and in a right-to-left language. Usage:
//   node scripts/kit-screenshots.mjs <gallery base URL> <output folder>
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const [base = 'http://localhost:8091', outDir = '/tmp/velmora-kit'] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });

const shots = [
  { name: 'kit-en', query: 'lang=en', width: 1280 },
  { name: 'kit-ar', query: 'lang=ar', width: 1280 },
  { name: 'dialog-dark', query: 'lang=en&view=dialog&scheme=dark', width: 1000, viewportOnly: true },
  { name: 'auth-wide-light', query: 'lang=en&view=auth&scheme=light', width: 1200, viewportOnly: true },
  { name: 'auth-wide-dark-ar', query: 'lang=ar&view=auth&scheme=dark', width: 1200, viewportOnly: true },
  { name: 'auth-narrow', query: 'lang=en&view=auth&scheme=light', width: 919, viewportOnly: true },
];

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});
try {
  for (const shot of shots) {
    const page = await browser.newPage({ viewport: { width: shot.width, height: 900 } });
    await page.goto(`${base}/dev/kit?${shot.query}`);
    await page.waitForLoadState('networkidle');
    await page.waitForSelector(shot.viewportOnly ? '#root *' : '[data-kit-gallery]');
    await page.waitForTimeout(600);
    if (!shot.viewportOnly) {
      // The gallery scrolls inside the root element; grow the viewport to its whole height.
      const height = await page.evaluate(() => document.querySelector('[data-kit-gallery]')?.scrollHeight ?? 900);
      await page.setViewportSize({ width: shot.width, height: Math.min(height, 12000) });
      await page.waitForTimeout(200);
    }
    await page.screenshot({ path: join(outDir, `${shot.name}.png`) });
    await page.close();
  }
} finally {
  await browser.close();
}
console.log(`screenshots in ${outDir}`);
