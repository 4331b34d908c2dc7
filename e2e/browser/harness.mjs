// Shared by the browser tests: Chromium, users made on the test server, SQL on its cluster, and
// links read from the server's outbox page.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

const clientDir = fileURLToPath(new URL('../../client/', import.meta.url));
const { chromium } = createRequire(`${clientDir}package.json`)('playwright-core');

export const BASE = process.env.VELMORA_E2E_URL ?? 'http://127.0.0.1:54321';
const DATA_DIR = process.env.VELMORA_E2E_DATA_DIR;
const SERVER_BIN = process.env.VELMORA_E2E_SERVER_BIN;

/** The password of every account the browser tests make. */
export const PASSWORD = 'correcthorse12';

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

/**
 * One browser for the whole test file, started before its first test and closed after its last;
 * each test takes a fresh page in a context of its own, so no session or storage leaks between
 * tests.
 */
export function browserForFile() {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  return {
    // `options` are the context's other settings: locale, colorScheme, reducedMotion, deviceScaleFactor.
    freshPage: async (viewport = { width: 1280, height: 900 }, options = {}) =>
      (await browser.newContext({ viewport, ...options })).newPage(),
  };
}

let serial = 0;
/** A fresh address per test, so tests never see each other's accounts or mail. */
export function uniqueEmail(name) {
  serial += 1;
  return `${name}.${process.pid}.${Date.now()}.${serial}@lincoln.k12.org`;
}

/** Creates a confirmed user directly on the server; yields the new user's id. */
export function createUser(email, password, data = {}) {
  return execFileSync(SERVER_BIN, ['create-user', '--email', email, '--password', password, '--data', JSON.stringify(data), '--data-dir', DATA_DIR], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  }).trim().split('\n').pop();
}

/** Runs SQL on the test server's own cluster as its superuser. */
export function sql(statement) {
  const port = readFileSync(`${DATA_DIR}/db/pgdata/velmora-runtime.conf`, 'utf8').match(/^port = (\d+)/m)[1];
  return execFileSync('runuser', ['-u', 'postgres', '--', 'psql', '-h', `${DATA_DIR}/db/socket`, '-p', port, '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-qAt', '-c', statement], {
    encoding: 'utf8',
  }).trim();
}

/** A text as an SQL string literal. */
export const quoted = (text) => `'${String(text).replace(/'/g, "''")}'`;

/** Gives a user a workspace of their own with the given role. */
export function addWorkspace(userId, role = 'case_manager', name = 'Lincoln Elementary') {
  addMembership(addSchool(name), userId, role);
}

/** The newest link the server mailed to an address. */
export async function mailedLink(page, email) {
  for (let attempt = 0; attempt < 40; attempt += 1) {
    const html = await (await fetch(`${BASE}/_mail`)).text();
    for (const article of html.split('<article').slice(1)) {
      if (!article.includes(email)) continue;
      const href = article.match(/href="([^"]+)"/);
      if (href) return href[1].replace(/&amp;/g, '&');
    }
    await page.waitForTimeout(250);
  }
  throw new Error(`no mail with a link for ${email}`);
}

/**
 * A mailed link may open the e-mail link page first, which follows the verification only on a
 * press, or lead straight back to the client; either way it must end on `heading`.
 */
export async function followMailedLink(page, button, heading) {
  const press = page.getByRole('button', { name: button, exact: true });
  const arrived = page.getByRole('heading', { name: heading });
  await press.or(arrived).first().waitFor({ timeout: 30_000 });
  if (await press.isVisible()) await press.click();
  await arrived.waitFor({ timeout: 30_000 });
}

/** Fills in the open sign-in form and sends it. */
export async function signIn(page, email, password = PASSWORD) {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
}

/** Fills in the open sign-up form and sends it; the account then waits for its confirmation. */
export async function submitSignUp(page, { name, email, password }) {
  await page.getByLabel('Your full name').fill(name);
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('checkbox', { name: 'I’m 18 or older.' }).click();
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.getByRole('heading', { name: 'Check your email' }).waitFor();
}

const PUBLISHABLE_KEY = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;

/**
 * Reads a REST path as the user signed in on the page, with the session the client stored: what
 * the database lets that user see, whatever the screens choose to show.
 */
export async function readAsPageUser(page, path) {
  return page.evaluate(
    async ({ base, key, path }) => {
      const stored = Object.keys(localStorage).find((k) => k.endsWith('auth-token'));
      const token = JSON.parse(localStorage.getItem(stored)).access_token;
      const response = await fetch(`${base}/rest/v1/${path}`, { headers: { apikey: key, authorization: `Bearer ${token}` } });
      return response.json();
    },
    { base: BASE, key: PUBLISHABLE_KEY, path },
  );
}

/**
 * Opens `path` signed out, signs in from there and waits until the app has brought the user back
 * to it (the query string counts only when `path` has one).
 */
export async function openSignedIn(page, path, email) {
  await page.goto(`${BASE}${path}`);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await signIn(page, email, PASSWORD);
  const back = (url) => url.pathname + (path.includes('?') ? url.search : '') === path;
  await page.waitForURL(back, { timeout: 30_000 });
}

/** Makes a school workspace and returns its id. */
export function addSchool(name) {
  return sql(`insert into public.organizations (kind, name) values ('school', ${quoted(name)}) returning id`);
}

/** Makes a user an active member of a workspace with a role. */
export function addMembership(orgId, userId, role) {
  sql(`insert into public.memberships (org_id, user_id, role) values (${quoted(orgId)}, ${quoted(userId)}, ${quoted(role)})`);
}

/** Makes a confirmed user who is an active member of a workspace with a role; yields the user id. */
export function addMember(orgId, role, fullName, email = uniqueEmail(role)) {
  const userId = createUser(email, PASSWORD, { full_name: fullName });
  addMembership(orgId, userId, role);
  return { userId, email };
}

const MODEL_URL = process.env.VELMORA_E2E_MODEL_URL;
/** Switches the stand-in writing-assistant model: "echo" (default), "fail" or "slow". */
export async function setModelMode(mode) {
  const answer = await fetch(`${MODEL_URL}/_mode`, { method: 'POST', body: mode });
  if (!answer.ok) throw new Error(`the stand-in model refused mode ${mode}`);
}
/** How many requests have reached the stand-in model so far. */
export async function modelCalls() {
  return (await (await fetch(`${MODEL_URL}/_calls`)).json()).calls;
}

/** Names a moderator with the operator's command; yields the command's exit status and output. */
export function runModeratorCommand(command, email) {
  try {
    const output = execFileSync(SERVER_BIN, [command, email, '--data-dir', DATA_DIR], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    return { status: 0, output };
  } catch (error) {
    return { status: error.status, output: `${error.stdout ?? ''}${error.stderr ?? ''}` };
  }
}
