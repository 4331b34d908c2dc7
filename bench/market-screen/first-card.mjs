// Times the market screen's first card (see run). Prints a table and records the goals: median
// ≤ 1 s cold, ≤ 300 ms from another tab.
import { loadavg } from 'node:os';
import { addMember, addSchool, BASE, launchBrowser, openSignedIn, quoted, sql } from '../../e2e/browser/harness.mjs';
import { benchGoal } from '../lib/goals.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 10);
const seller = addMember(addSchool('Bench Sellers'), 'case_manager', 'Bench Seller');
const reader = addMember(addSchool('Bench Readers'), 'gen_ed_teacher', 'Bench Reader');
sql(`insert into public.seller_accounts (user_id, display_name, stripe_account_id, charges_enabled)
     values (${quoted(seller.userId)}, 'Bench Seller', 'acct_bench', true)`);
sql(`insert into public.listings (seller_id, title, description, kind, price_cents, grade_bands, goal_areas, status, published_at)
     select ${quoted(seller.userId)}, 'Bench resource ' || n,
            'A resource made for the benchmark, long enough for the description rule of listings.', 'resource',
            case when n % 3 = 0 then 0 else 300 end, '{3–5}', '{Math}', 'published', now() - n * interval '1 minute'
     from generate_series(1, 10000) n`);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const firstCard = (page) => page.getByRole('button', { name: /^Bench resource \d+/ }).first().waitFor({ timeout: 30_000 });

const browser = await launchBrowser();
const page = await (await browser.newContext({ viewport: { width: 1240, height: 820 } })).newPage();
await openSignedIn(page, '/market', reader.email);
await firstCard(page);
const cdp = await page.context().newCDPSession(page);

const cold = [];
const fromTab = [];
for (let run = 0; run < RUNS; run += 1) {
  await cdp.send('Network.clearBrowserCache');
  await page.goto(`${BASE}/`);
  await page.getByRole('link', { name: 'Home' }).waitFor();
  let started = Date.now();
  await page.goto(`${BASE}/market`);
  await firstCard(page);
  cold.push(Date.now() - started);

  // From another tab: a fresh start of the app on Home, then the Market tab.
  await page.goto(`${BASE}/`);
  await page.getByRole('link', { name: 'Home' }).waitFor();
  started = Date.now();
  await page.locator('a[href="/market"]').first().click();
  await firstCard(page);
  fromTab.push(Date.now() - started);
}
await browser.close();

console.log(`load average at the end: ${loadavg().map((x) => x.toFixed(2)).join(' ')}; ${RUNS} runs each, 10,000 listings`);
console.log('| market screen to its first card | median ms | slowest ms |');
console.log('|---|---:|---:|');
console.log(`| cold (empty cache, opened at /market) | ${median(cold)} | ${Math.max(...cold)} |`);
console.log(`| from another tab (Home, then Market) | ${median(fromTab)} | ${Math.max(...fromTab)} |`);
benchGoal('market-screen', 'first card, cold, median', 'at-most', 1000, median(cold), 'ms');
benchGoal('market-screen', 'first card from another tab, median', 'at-most', 300, median(fromTab), 'ms');
process.exit(0);
