// Accounts in a real browser against the real server: sign-up with e-mail confirmation, sign-in
// failures, password recovery, and a deep link opened while signed out. Each screen reached is
// checked for accessibility, in English, Spanish and Arabic, light and dark, wide and narrow.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible, expectAnnouncedOnce, NARROW, textsIn, WIDE } from './a11y.mjs';
import { addWorkspace, BASE, browserForFile, createUser, followMailedLink, mailedLink, PASSWORD, signIn, uniqueEmail } from './harness.mjs';

const { freshPage } = browserForFile();

test('a teacher signs up, confirms by the e-mailed link and reaches onboarding', async () => {
  const page = await freshPage(WIDE);
  const email = uniqueEmail('teacher');
  await page.goto(`${BASE}/`);
  await page.getByRole('heading', { name: 'Welcome to Velmora' }).waitFor();
  await expectAccessible(page, 'welcome');
  await page.getByRole('button', { name: /^I’m a teacher or school staff\./ }).click();
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.getByText('Please enter your name').waitFor();
  await expectAccessible(page, 'sign-up, every field in error');
  await page.getByLabel('Your full name').fill('Rosa Delgado');
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
  await page.getByRole('checkbox', { name: 'I’m 18 or older.' }).click();
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.getByRole('heading', { name: 'Check your email' }).waitFor();
  await expectAccessible(page, 'sign-up, mail sent');

  await page.goto(await mailedLink(page, email));
  await followMailedLink(page, 'Confirm my email', 'Set up your classroom');
  assert.equal(new URL(page.url()).pathname, '/onboarding');
  await expectAccessible(page, 'onboarding, classroom');
  assert.equal(await page.getByLabel('Workspace name').inputValue(), "Delgado's Classroom");
});

test('sign-in names an empty and a wrong password (Arabic, dark, narrow)', async () => {
  const page = await freshPage(NARROW, { locale: 'ar', colorScheme: 'dark' });
  const t = textsIn('ar');
  const email = uniqueEmail('wrong');
  createUser(email, PASSWORD, { full_name: 'Wren Ito' });
  const signInWith = async (password) => {
    await page.getByLabel(t('Email')).fill(email);
    await page.getByLabel(t('Password'), { exact: true }).fill(password);
    await page.getByRole('button', { name: t('Sign in'), exact: true }).click();
  };
  await page.goto(`${BASE}/sign-in`);
  await page.getByLabel(t('Email')).waitFor();
  assert.equal(await page.locator('html').getAttribute('dir'), 'rtl');
  await signInWith('');
  await page.getByText(t('Enter your password')).waitFor();
  await expectAccessible(page, 'sign-in, field error (ar, dark, narrow)');
  await signInWith('not-the-password-1');
  await page.getByText(t('That email and password don’t match. Please try again.')).waitFor();
  await expectAnnouncedOnce(page, t('That email and password don’t match. Please try again.'));
  await expectAccessible(page, 'sign-in, failure banner (ar, dark, narrow)');
  assert.equal(new URL(page.url()).pathname, '/sign-in');
});

test('forgot password leads through the reset link to a new password (Spanish)', async () => {
  const page = await freshPage(WIDE, { locale: 'es' });
  const t = textsIn('es');
  const email = uniqueEmail('forgetful');
  createUser(email, PASSWORD, { full_name: 'Faye Moss' });
  await page.goto(`${BASE}/sign-in`);
  await page.getByLabel(t('Email')).fill(email);
  await page.getByRole('button', { name: t('Forgot password?') }).click();
  await page.getByText(t('If that email has an account, a reset link is on its way.')).waitFor();
  await expectAnnouncedOnce(page, t('If that email has an account, a reset link is on its way.'));
  await expectAccessible(page, 'sign-in, reset link sent (es)');

  await page.goto(await mailedLink(page, email));
  await followMailedLink(page, t('Continue'), t('Choose a new password'));
  await page.getByLabel(t('New password'), { exact: true }).fill('batterystaple34');
  await page.getByLabel(t('Confirm new password')).fill('batterystaple35');
  await page.getByRole('button', { name: t('Save password') }).click();
  await page.getByText(t('The two passwords don’t match.')).waitFor();
  await expectAccessible(page, 'new password, passwords differ (es)');
  await page.getByLabel(t('Confirm new password')).fill('batterystaple34');
  await page.getByRole('button', { name: t('Save password') }).click();
  await page.getByRole('heading', { name: t('Password updated') }).waitFor();
  await expectAccessible(page, 'new password, saved (es)');

  const again = await freshPage();
  await again.goto(`${BASE}/sign-in`);
  await signIn(again, email, 'batterystaple34');
  await again.getByRole('heading', { name: 'Set up your classroom' }).waitFor({ timeout: 30_000 });
});

test('a deep link opened while signed out opens after sign-in (dark)', async () => {
  const page = await freshPage(WIDE, { colorScheme: 'dark' });
  const email = uniqueEmail('deeplink');
  addWorkspace(createUser(email, PASSWORD, { full_name: 'Dev Patel' }));
  await page.goto(`${BASE}/student/42?tab=team`);
  await page.getByRole('heading', { name: 'Welcome to Velmora' }).waitFor();
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await signIn(page, email, PASSWORD);
  // No such student is on this user's roster: the record says so, at the link's own address.
  await page.getByText('This student isn’t available.').waitFor({ timeout: 30_000 });
  const url = new URL(page.url());
  assert.equal(url.pathname + url.search, '/student/42?tab=team');
  await expectAccessible(page, 'student record, not available (dark)');
});

test('a join link opened while signed out carries its code through sign-in into onboarding, once (narrow)', async () => {
  const page = await freshPage(NARROW);
  const email = uniqueEmail('family');
  createUser(email, PASSWORD, { full_name: 'Lan Vu', intended_role: 'family' });
  await page.goto(`${BASE}/join?code=abcd-1234`);
  await page.getByRole('heading', { name: 'You’re invited to Velmora' }).waitFor();
  await expectAccessible(page, 'join link, signed out (narrow)');
  await page.getByRole('button', { name: 'I already have an account' }).click();
  await signIn(page, email, PASSWORD);
  await page.getByRole('heading', { name: 'Enter your join code' }).waitFor({ timeout: 30_000 });
  // A family member gets no mode switch, and the code arrives typed in and sent by itself.
  assert.equal(await page.getByRole('radiogroup', { name: 'How are you joining?' }).count(), 0);
  // The screen may show before the kept code is read back, so wait for the code to arrive.
  const codeField = page.getByLabel('Join code');
  await codeField.and(page.locator('[value="ABCD-1234"]')).waitFor();
  assert.equal(await codeField.inputValue(), 'ABCD-1234');
  await expectAccessible(page, 'join code screen (narrow)');
  assert.equal(await page.evaluate(() => localStorage.getItem('velmora.pending-join')), '');
});
