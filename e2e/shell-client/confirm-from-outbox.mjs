// Opens the newest confirmation link mailed to an address, as its owner would from the outbox
// page in an ordinary browser, and presses its button. The sign-up began in the desktop app, so
// the browser holds no proof key to sign in with: the link confirms the account and the browser
// lands back on the web client signed out. The caller then signs in in the app.
import { launchBrowser, mailedLink } from '../browser/harness.mjs';

const email = process.argv[2];
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(await mailedLink(page, email));
  await page.getByRole('button', { name: 'Confirm my email', exact: true }).click();
  await page.waitForURL((url) => url.pathname !== '/confirm', { timeout: 30_000 });
} finally {
  await browser.close();
}
