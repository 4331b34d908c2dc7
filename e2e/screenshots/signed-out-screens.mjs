// Screenshots of the signed-out screens in translated and right-to-left languages, taken in
// Debian's Chromium against a built client, for checking overflow, alignment and mirroring by eye.
// Usage (from the repository root, after `npm run build` in client/):
//   node e2e/screenshots/signed-out-screens.mjs [output folder]
// It serves client/dist itself with Vite's preview server on port 8093.
// Chinese and other CJK texts need a CJK font on the machine (Debian: fonts-noto-cjk).
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const clientDir = fileURLToPath(new URL('../../client/', import.meta.url));
const require = createRequire(join(clientDir, 'package.json'));
const { chromium } = require('playwright-core');

const outDir = process.argv[2] ?? '/tmp/velmora-signed-out';
const PORT = 8093;
const base = `http://127.0.0.1:${PORT}`;
mkdirSync(outDir, { recursive: true });

const WIDE = { width: 1280, height: 900 };
const NARROW = { width: 480, height: 1300 };
const BACKEND = 'http://127.0.0.1:54321';

const shots = [];
for (const lang of ['es', 'zh-Hant', 'ar', 'so', 'hmn']) {
  shots.push({ name: `${lang}-welcome-wide`, lang, path: '/', viewport: WIDE });
  shots.push({ name: `${lang}-sign-in-wide`, lang, path: '/sign-in', viewport: WIDE });
}
for (const lang of ['ar', 'ps', 'fa']) {
  shots.push({ name: `${lang}-welcome-narrow`, lang, path: '/', viewport: NARROW });
  shots.push({ name: `${lang}-sign-in-narrow`, lang, path: '/sign-in', viewport: NARROW, submitEmpty: true });
  shots.push({ name: `${lang}-sign-up-district`, lang, path: '/sign-up?as=district', viewport: { width: 1280, height: 1300 } });
  shots.push({ name: `${lang}-join`, lang, path: '/join?code=ABCD1234', viewport: NARROW });
  shots.push({ name: `${lang}-confirm`, lang, path: `/confirm?next=${encodeURIComponent(`${BACKEND}/auth/v1/verify?token=t&type=recovery`)}`, viewport: NARROW });
  shots.push({ name: `${lang}-confirm-refused`, lang, path: '/confirm?next=https%3A%2F%2Fexample.org%2Fauth%2Fv1%2Fverify', viewport: NARROW });
  shots.push({ name: `${lang}-reset-expired`, lang, path: '/reset-password', viewport: NARROW });
}

function startPreview() {
  const server = spawn('npx', ['vite', 'preview', '--port', String(PORT), '--strictPort', '--host', '127.0.0.1'], {
    cwd: clientDir,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      if (String(chunk).includes(String(PORT))) resolve(server);
    });
    server.on('exit', (code) => reject(new Error(`the preview server stopped (${code})`)));
  });
}

const server = await startPreview();
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  for (const shot of shots) {
    const page = await browser.newPage({ viewport: shot.viewport });
    // The display language is the preference the language provider reads at start-up.
    await page.addInitScript((lang) => localStorage.setItem('velmora.language', lang), shot.lang);
    await page.goto(base + shot.path);
    await page.waitForSelector('main h1');
    if (shot.submitEmpty) await page.locator('form button[type="submit"]').click();
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(outDir, `${shot.name}.png`) });
    await page.close();
  }
} finally {
  await browser.close();
  server.kill();
}
console.log(`${shots.length} screenshots in ${outDir}`);
