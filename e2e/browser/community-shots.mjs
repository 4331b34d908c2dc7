// Screenshots of the community and moderation screens, taken by their journeys when
// VELMORA_SHOTS_DIR names a folder (e.g. VELMORA_SHOTS_DIR=/tmp/velmora-community). The screens
// scroll inside their own container, so the window is made as tall as the content for the
// picture and then put back.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

const outDir = process.env.VELMORA_SHOTS_DIR;

export async function shoot(page, name) {
  if (!outDir) return;
  mkdirSync(outDir, { recursive: true });
  await page.waitForTimeout(400);
  const size = page.viewportSize();
  const tallest = await page.evaluate(() => Math.max(...[...document.querySelectorAll('*')].map((e) => e.scrollHeight)));
  await page.setViewportSize({ width: size.width, height: Math.max(size.height, tallest) });
  await page.waitForTimeout(200);
  await page.screenshot({ path: join(outDir, `${name}.png`) });
  await page.setViewportSize(size);
}

/** The same state in the narrow window too (420×800), then back to the page's own size. */
export async function shootNarrowToo(page, name) {
  if (!outDir) return;
  const size = page.viewportSize();
  await shoot(page, `${name}-wide`);
  await page.setViewportSize({ width: 420, height: 800 });
  await shoot(page, `${name}-narrow`);
  await page.setViewportSize(size);
}
