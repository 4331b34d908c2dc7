// Accounts in a real browser against the real server: sign-up with e-mail confirmation, sign-in
// failures, password recovery, and a deep link opened while signed out.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { addWorkspace, BASE, createUser, launchBrowser, mailedLink, uniqueEmail } from './harness.mjs';

const PASSWORD = 'correcthorse12';
let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function freshPage() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  return context.newPage();
}

async function signIn(page, email, password) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
}

test('a teacher signs up, confirms by the e-mailed link and reaches onboarding', async () => {
  const page = await freshPage();
  const email = uniqueEmail('teacher');
  await page.goto(`${BASE}/`);
  await page.getByRole('button', { name: /^I’m a teacher or school staff\./ }).click();
  await page.getByLabel('Your full name').fill('Rosa Delgado');
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
  await page.getByRole('checkbox', { name: 'I’m 18 or older.' }).click();
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.getByRole('heading', { name: 'Check your email' }).waitFor();

  await page.goto(await mailedLink(page, email));
  const confirm = page.getByRole('button', { name: 'Confirm my email' });
  // The mail may lead to the link page first; the verification is followed only on a press.
  if (await confirm.isVisible({ timeout: 3000 }).catch(() => false)) await confirm.click();
  await page.getByRole('heading', { name: 'Set up your classroom' }).waitFor({ timeout: 15_000 });
  assert.equal(new URL(page.url()).pathname, '/onboarding');
  assert.equal(await page.getByLabel('Workspace name').inputValue(), "Delgado's Classroom");
});

test('sign-in names an empty and a wrong password', async () => {
  const page = await freshPage();
  const email = uniqueEmail('wrong');
  createUser(email, PASSWORD, { full_name: 'Wren Ito' });
  await page.goto(`${BASE}/sign-in`);
  await signIn(page, email, '');
  await page.getByText('Enter your password').waitFor();
  await signIn(page, email, 'not-the-password-1');
  await page.getByText('That email and password don’t match. Please try again.').waitFor();
  assert.equal(new URL(page.url()).pathname, '/sign-in');
});

test('forgot password leads through the reset link to a new password', async () => {
  const page = await freshPage();
  const email = uniqueEmail('forgetful');
  createUser(email, PASSWORD, { full_name: 'Faye Moss' });
  await page.goto(`${BASE}/sign-in`);
  await page.getByLabel('Email').fill(email);
  await page.getByRole('button', { name: 'Forgot password?' }).click();
  await page.getByText('If that email has an account, a reset link is on its way.').waitFor();

  await page.goto(await mailedLink(page, email));
  const proceed = page.getByRole('button', { name: 'Continue' });
  if (await proceed.isVisible({ timeout: 3000 }).catch(() => false)) await proceed.click();
  await page.getByRole('heading', { name: 'Choose a new password' }).waitFor({ timeout: 15_000 });
  await page.getByLabel('New password', { exact: true }).fill('batterystaple34');
  await page.getByLabel('Confirm new password').fill('batterystaple35');
  await page.getByRole('button', { name: 'Save password' }).click();
  await page.getByText('The two passwords don’t match.').waitFor();
  await page.getByLabel('Confirm new password').fill('batterystaple34');
  await page.getByRole('button', { name: 'Save password' }).click();
  await page.getByRole('heading', { name: 'Password updated' }).waitFor();

  const again = await freshPage();
  await again.goto(`${BASE}/sign-in`);
  await signIn(again, email, 'batterystaple34');
  await again.getByRole('heading', { name: 'Set up your classroom' }).waitFor({ timeout: 15_000 });
});

test('a deep link opened while signed out opens after sign-in', async () => {
  const page = await freshPage();
  const email = uniqueEmail('deeplink');
  addWorkspace(createUser(email, PASSWORD, { full_name: 'Dev Patel' }));
  await page.goto(`${BASE}/student/42?tab=team`);
  await page.getByRole('heading', { name: 'Welcome to Velmora' }).waitFor();
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await signIn(page, email, PASSWORD);
  await page.getByRole('heading', { name: 'Student record' }).waitFor({ timeout: 15_000 });
  const url = new URL(page.url());
  assert.equal(url.pathname + url.search, '/student/42?tab=team');
});
