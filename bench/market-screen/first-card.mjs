// Times the market screen's first card (see run). Prints a table and records the goals: median
// ≤ 1 s cold, ≤ 300 ms from another tab.
import { loadavg } from 'node:os';
import { addMember, addSchool, BASE, launchBrowser, openSignedIn, quoted, sql } from '../../e2e/browser/harness.mjs';
import { benchGoal } from '../lib/goals.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 10);
const seller = addMember(addSchool('Bench Sellers'), 'case_manager', 'Bench Seller');
const reader = addMember(addSchool('Bench Readers'), 'gen_ed_teacher', 'Bench Reader');
sql(`insert into public.seller_accounts (user_id, display_name) values (${quoted(seller.userId)}, 'Bench Seller');
     insert into public.seller_payouts (user_id, provider_account_id, charges_enabled)
     values (${quoted(seller.userId)}, 'acct_bench', true)`);
sql(`insert into public.listings (seller_id, title, description, kind, price_cents, grade_bands, goal_areas, status, published_at)
     select ${quoted(seller.userId)}, 'Bench resource ' || n,
            'A resource made for the benchmark, long enough for the description rule of listings.', 'resource',
            case when n % 3 = 0 then 0 else 300 end, '{3–5}', '{Math}', 'published', now() - n * interval '1 minute'
     from generate_series(1, 10000) n`);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const firstCard = (page) => page.getByRole('button', { name: /^Bench resource \d+/ }).first().waitFor({ timeout: 30_000 });

const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1240, height: 820 } });
// In the page itself: when the first card entered the document (a mutation observer, so the
// browser's own clock, unaffected by how soon the test notices), from the page's start or from
// the press on the Market tab.
await context.addInitScript(() => {
  const times = { pressed: null, card: null };
  window.__firstCard = times;
  addEventListener('pointerdown', () => { times.pressed = performance.now(); times.card = null; }, true);
  new MutationObserver(() => {
    if (times.card === null && document.querySelector('[aria-label^="Bench resource"]')) times.card = performance.now();
  }).observe(document, { subtree: true, childList: true });
});
const page = await context.newPage();
const inPage = () => page.evaluate(() => window.__firstCard);
await openSignedIn(page, '/market', reader.email);
await firstCard(page);
const cdp = await page.context().newCDPSession(page);

const cold = [];
const fromTab = [];
const coldInPage = [];
const fromTabInPage = [];
for (let run = 0; run < RUNS; run += 1) {
  await cdp.send('Network.clearBrowserCache');
  await page.goto(`${BASE}/`);
  await page.getByRole('link', { name: 'Home' }).waitFor();
  let started = Date.now();
  await page.goto(`${BASE}/market`);
  await firstCard(page);
  cold.push(Date.now() - started);
  coldInPage.push((await inPage()).card);

  // From another tab: a fresh start of the app on Home, then the Market tab.
  await page.goto(`${BASE}/`);
  await page.getByRole('link', { name: 'Home' }).waitFor();
  started = Date.now();
  await page.locator('a[href="/market"]').first().click();
  await firstCard(page);
  fromTab.push(Date.now() - started);
  const times = await inPage();
  fromTabInPage.push(times.card - times.pressed);
}
await browser.close();

console.log(`load average at the end: ${loadavg().map((x) => x.toFixed(2)).join(' ')}; ${RUNS} runs each, 10,000 listings`);
console.log('| market screen to its first card | median ms | slowest ms |');
console.log('|---|---:|---:|');
console.log(`| cold (empty cache, opened at /market) | ${median(cold)} | ${Math.max(...cold)} |`);
console.log(`| from another tab (Home, then Market) | ${median(fromTab)} | ${Math.max(...fromTab)} |`);
const ms = (values) => `${Math.round(median(values))} | ${Math.round(Math.max(...values))}`;
console.log(`| in the page: cold, from its start to the first card in the document | ${ms(coldInPage)} |`);
console.log(`| in the page: from the press on Market to the first card in the document | ${ms(fromTabInPage)} |`);
benchGoal('market-screen', 'first card, cold, median', 'at-most', 1000, median(cold), 'ms');
benchGoal('market-screen', 'first card from another tab, median', 'at-most', 300, median(fromTab), 'ms');
process.exit(0);
