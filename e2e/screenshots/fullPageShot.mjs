// The screens scroll inside their own container, so for a picture of the whole screen the window is
// made as tall as the tallest scrolling content, photographed, and put back.
import { join } from 'node:path';

export async function fullPageShot(page, outDir, name) {
  await page.waitForTimeout(600);
  const size = page.viewportSize();
  const tallest = await page.evaluate(() => Math.max(...[...document.querySelectorAll('*')].map((e) => e.scrollHeight)));
  await page.setViewportSize({ width: size.width, height: Math.max(size.height, tallest) });
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(outDir, `${name}.png`) });
  await page.setViewportSize(size);
}
