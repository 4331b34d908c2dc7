// Two-step sign-in in a real browser against the real server: a staff member turns it on with a
// code computed here, and later sign-ins must pass a code before reaching the tabs; a workspace
// that requires it holds its staff on the two-step screen until they set it up.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { expectAccessible, NARROW, WIDE } from './a11y.mjs';
import { addWorkspace, BASE, browserForFile, createUser, PASSWORD, quoted, signIn, sql, uniqueEmail } from './harness.mjs';

const { freshPage } = browserForFile();

const WRONG_CODE_TEXT = 'That code didn’t work. Codes change every 30 seconds, so try the newest one.';

function base32Decode(text) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const c of text) bits += alphabet.indexOf(c).toString(2).padStart(5, '0');
  const bytes = [];
  for (let i = 0; i + 8 <= bits.length; i += 8) bytes.push(parseInt(bits.slice(i, i + 8), 2));
  return Buffer.from(bytes);
}

/** What an authenticator app shows, `offset` 30-second steps from now. */
function totp(secret, offset = 0) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(Date.now() / 30_000) + offset));
  const digest = createHmac('sha1', base32Decode(secret)).update(counter).digest();
  const at = digest[digest.length - 1] & 0x0f;
  return String((digest.readUInt32BE(at) & 0x7fffffff) % 1_000_000).padStart(6, '0');
}

/** The text of the QR code as a phone's camera would read it off the screen. */
async function scanQrCode(page) {
  const folder = mkdtempSync(join(tmpdir(), 'velmora-qr-'));
  try {
    const file = join(folder, 'qr.png');
    await page.getByRole('img', { name: 'QR code for your authenticator app' }).screenshot({ path: file });
    return execFileSync('zbarimg', ['-q', '--raw', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

async function shownSetupKey(page) {
  const key = page.getByText(/^[A-Z2-7]{4}( [A-Z2-7]{4})+$/);
  await key.waitFor({ timeout: 30_000 });
  return (await key.innerText()).replace(/ /g, '');
}

/**
 * Reads the setup key the screen shows in groups of four, checks that the QR code carries the
 * same key, and enters the current code for it.
 */
async function finishAuthenticatorSetup(page, email) {
  const secret = await shownSetupKey(page);
  const scanned = new URL(await scanQrCode(page));
  assert.equal(`${scanned.protocol}//${scanned.host}${decodeURIComponent(scanned.pathname)}`, `otpauth://totp/Velmora:${email}`);
  assert.equal(scanned.searchParams.get('secret'), secret);
  await page.getByLabel('2. Enter the 6-digit code it shows').fill(totp(secret));
  await page.getByRole('button', { name: 'Verify', exact: true }).click();
  return secret;
}

async function enterCode(page, code) {
  const field = page.getByLabel('Enter the 6-digit code from your authenticator app');
  await field.fill(code);
  await page.getByRole('button', { name: 'Verify', exact: true }).click();
}

test('a staff member turns on two-step, and signing in again asks for a code before the tabs', async () => {
  const email = uniqueEmail('twostep');
  const userId = createUser(email, PASSWORD, { full_name: 'Tomas Berg' });
  addWorkspace(userId);
  const page = await freshPage(WIDE);
  await page.goto(`${BASE}/sign-in`);
  await signIn(page, email);
  await page.getByRole('heading', { name: /^(Home|Class updates)$/ }).waitFor({ timeout: 30_000 });

  await page.goto(`${BASE}/security`);
  await page.getByRole('heading', { name: 'Turn on two-step verification' }).waitFor({ timeout: 30_000 });
  // Leaving the setup half-way and starting again leaves one unfinished authenticator, not two.
  const abandoned = await shownSetupKey(page);
  await expectAccessible(page, 'two-step setup, QR code and key');
  await page.reload();
  assert.notEqual(await shownSetupKey(page), abandoned);
  assert.equal(sql(`select count(*) from auth.mfa_factors where user_id = ${quoted(userId)}`), '1');
  // The key is kept sealed, and no role the API runs as can read the factors at all.
  const stored = sql(`select secret from auth.mfa_factors where user_id = ${quoted(userId)}`);
  assert.match(stored, /^v1\./);
  assert.ok(!stored.includes(await shownSetupKey(page)));
  const readers = sql(`select string_agg(r, ',') from unnest(array['anon', 'authenticated', 'service_role', 'authenticator']) r
                       where has_table_privilege(r, 'auth.mfa_factors', 'select') or has_table_privilege(r, 'auth.mfa_challenges', 'select')`);
  assert.equal(readers, '');
  const secret = await finishAuthenticatorSetup(page, email);
  await page.getByRole('heading', { name: /^(Home|Class updates)$/ }).waitFor({ timeout: 30_000 });

  const later = await freshPage(WIDE);
  await later.goto(`${BASE}/sign-in`);
  await signIn(later, email);
  await later.getByRole('heading', { name: 'Confirm it’s you' }).waitFor({ timeout: 30_000 });
  await expectAccessible(later, 'two-step code asked at sign-in');
  // The two-step screen offers only signing out; doing so and coming back asks again.
  await later.getByRole('button', { name: 'Sign out', exact: true }).click();
  await later.getByRole('heading', { name: 'Welcome to Velmora' }).waitFor({ timeout: 30_000 });
  await later.goto(`${BASE}/sign-in`);
  await signIn(later, email);
  await later.getByRole('heading', { name: 'Confirm it’s you' }).waitFor({ timeout: 30_000 });
  await later.goto(`${BASE}/`);
  await later.getByRole('heading', { name: 'Confirm it’s you' }).waitFor({ timeout: 30_000 });

  // The step the setup used is spent; one step ahead is within the server's tolerance.
  const code = totp(secret, 1);
  await enterCode(later, String((Number(code) + 1) % 1_000_000).padStart(6, '0'));
  await later.getByText(WRONG_CODE_TEXT).waitFor();
  await expectAccessible(later, 'two-step code, wrong code');
  await enterCode(later, code);
  await later.getByRole('heading', { name: /^(Home|Class updates)$/ }).waitFor({ timeout: 30_000 });
  assert.notEqual(new URL(later.url()).pathname, '/onboarding');
});

test('a workspace that requires two-step holds its staff on the two-step screen until set up (narrow, dark)', async () => {
  const email = uniqueEmail('required');
  const userId = createUser(email, PASSWORD, { full_name: 'Iris Okafor' });
  addWorkspace(userId, 'case_manager', 'Two-Step Elementary');
  sql(`update public.organizations set require_staff_mfa = true
       where id in (select org_id from public.memberships where user_id = ${quoted(userId)})`);

  const page = await freshPage(NARROW, { colorScheme: 'dark' });
  await page.goto(`${BASE}/sign-in`);
  await signIn(page, email);
  await page.getByRole('heading', { name: 'Secure your account' }).waitFor({ timeout: 30_000 });
  await page.getByText('Your school requires two-step verification to protect student information.').waitFor();
  await shownSetupKey(page);
  await expectAccessible(page, 'two-step required, setup (narrow, dark)');
  // A narrow window offers the QR code behind a button; the wide one shows it to scan.
  await page.setViewportSize(WIDE);
  await page.goto(`${BASE}/students`);
  await page.getByRole('heading', { name: 'Secure your account' }).waitFor({ timeout: 30_000 });

  // Once set up, the screen asked for while held opens.
  await finishAuthenticatorSetup(page, email);
  await page.getByRole('heading', { name: 'Students' }).waitFor({ timeout: 30_000 });
  assert.equal(new URL(page.url()).pathname, '/students');
});
