// A window of its own (a fresh browser context), signed in through the sign-in screen in the given
// language and landed on the home screen with its navigation drawn, for the screenshot scripts.
import { textsIn } from '../browser/a11y.mjs';
import { BASE, PASSWORD } from '../browser/harness.mjs';

export async function signedInPage(browser, email, { viewport, locale } = {}) {
  const page = await (await browser.newContext({ viewport, locale })).newPage();
  const t = textsIn(locale ?? 'en');
  await page.goto(`${BASE}/sign-in`);
  await page.getByLabel(t('Email')).fill(email);
  await page.getByLabel(t('Password'), { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: t('Sign in'), exact: true }).click();
  await page.waitForURL((url) => url.pathname === '/', { timeout: 30_000 });
  await page.getByRole('navigation').first().waitFor({ timeout: 30_000 });
  return page;
}
