// Opens the newest confirmation link mailed to an address, as its owner would from the outbox
// page in an ordinary browser, and presses its button. The sign-up began in the desktop app, so
// the landing page says the link finishes in the app, and the confirmation sends the browser on
// to the app's own address (velmora://localhost/…) with its sign-in code, which only the app that
// asked can use. The account is confirmed either way; the caller then signs in in the app.
import assert from 'node:assert/strict';
import { launchBrowser, mailedLink } from '../browser/harness.mjs';

const email = process.argv[2];
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(await mailedLink(page, email));
  await page.getByText('This link finishes in the Velmora app.').waitFor({ timeout: 30_000 });
  const verified = page.waitForResponse((response) => response.url().includes('/auth/v1/verify'));
  await page.getByRole('button', { name: 'Confirm my email', exact: true }).click();
  const response = await verified;
  assert.equal(response.status(), 303);
  assert.match(response.headers().location, /^velmora:\/\/localhost\/\?code=/);
} finally {
  await browser.close();
}
