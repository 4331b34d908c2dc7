// Reviews, reports and moderation in a real browser against the real server: a buyer reviews,
// edits and deletes (in Arabic); a non-buyer and the seller cannot review; a family member reports
// a listing, a review and a post, each twice; the reported seller reads no reports and changes
// nothing; a moderator named by the operator's command approves and rejects listings, removes a
// post and a review and dismisses a report. Then twenty buyers review one listing at once.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { expectAccessible, NARROW, textsIn, WIDE } from './a11y.mjs';
import { shoot, shootNarrowToo } from './community-shots.mjs';
import {
  addMember,
  addSchool,
  BASE,
  browserForFile,
  createUser,
  PASSWORD,
  quoted,
  readAsPageUser,
  runModeratorCommand,
  sql,
  uniqueEmail,
} from './harness.mjs';

const { freshPage } = browserForFile();
const PUBLISHABLE_KEY = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;

async function openSignedIn(page, path, email, t = (text) => text) {
  await page.goto(`${BASE}${path}`);
  await page.getByRole('button', { name: t('Sign in'), exact: true }).click();
  await page.getByLabel(t('Email')).fill(email);
  await page.getByLabel(t('Password'), { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: t('Sign in'), exact: true }).click();
  await page.waitForURL((url) => url.pathname === new URL(path, BASE).pathname, { timeout: 30_000 });
}

/** Writes through the REST API with the session of the user signed in on the page. */
async function writeAsPageUser(page, method, path, body) {
  return page.evaluate(
    async ({ base, key, method, path, body }) => {
      const stored = Object.keys(localStorage).find((k) => k.endsWith('auth-token'));
      const token = JSON.parse(localStorage.getItem(stored)).access_token;
      const response = await fetch(`${base}/rest/v1/${path}`, {
        method,
        headers: { apikey: key, authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify(body),
      });
      return { status: response.status, body: await response.text() };
    },
    { base: BASE, key: PUBLISHABLE_KEY, method, path, body },
  );
}

const DESCRIPTION = 'Picture cards for morning routines, with a printable board and a short guide for families.';

function addListing(sellerId, title, status, ageMinutes) {
  return sql(`insert into public.listings (seller_id, title, description, price_cents, status, updated_at)
              values (${quoted(sellerId)}, ${quoted(title)}, ${quoted(DESCRIPTION)}, ${title.startsWith('Fraction') ? 450 : 0},
                      ${quoted(status)}, now() - interval '${ageMinutes} minutes') returning id`);
}

test('buyers review, people report, and a moderator named by the operator decides', async () => {
  const oak = addSchool('Oak Elementary');
  const pine = addSchool('Pine Middle');
  const seller = addMember(oak, 'case_manager', 'Rosa Lopez');
  const buyer = addMember(pine, 'gen_ed_teacher', 'Ben Ortiz');
  const family = addMember(oak, 'guardian', 'Fay Moss');
  const moderator = addMember(addSchool('Velmora Support'), 'para', 'Mia Stone');
  sql(`insert into public.seller_accounts (user_id, display_name) values (${quoted(seller.userId)}, 'Ms. Lopez')`);
  const cards = addListing(seller.userId, 'Visual schedule cards', 'published', 90);
  const fractions = addListing(seller.userId, 'Fraction goal pack', 'pending_review', 60);
  const reading = addListing(seller.userId, 'Reading fluency games', 'pending_review', 30);
  sql(`insert into public.purchases (buyer_id, listing_id, status, amount_cents) values (${quoted(buyer.userId)}, ${quoted(cards)}, 'paid', 0)`);
  const post = sql(`insert into public.community_posts (author_id, title, body) values (${quoted(seller.userId)}, 'Our calm corner',
                    'A beanbag, headphones and a visual timer made the biggest difference for us.') returning id`);

  // Only the operator names moderators; an unknown address fails plainly.
  const unknown = runModeratorCommand('grant-moderator', 'nobody-here@example.test');
  assert.notEqual(unknown.status, 0);
  assert.match(unknown.output, /no account has the address nobody-here@example\.test/);
  assert.equal(runModeratorCommand('grant-moderator', moderator.email).status, 0);

  // The buyer, in Arabic: reviews, edits, deletes and reviews again.
  const t = textsIn('ar');
  const shop = await freshPage(WIDE, { locale: 'ar' });
  await openSignedIn(shop, `/listing/${cards}`, buyer.email, t);
  await shop.getByText(t('How did it work for you?')).waitFor();
  const postReview = shop.getByRole('button', { name: t('Post review') });
  assert.equal(await postReview.isDisabled(), true, 'no star chosen yet');
  const stars = shop.getByRole('radiogroup', { name: t('Rating') }).getByRole('radio');
  await stars.nth(3).click();
  await shop.getByLabel(t('Review (optional)')).fill('Clear and easy to print.');
  await expectAccessible(shop, 'review form, filled, Arabic');
  await postReview.click();
  await shop.getByText('Clear and easy to print.').waitFor();
  await shop.getByRole('button', { name: t('Edit') }).waitFor();
  assert.equal(await postReview.count(), 0, 'no form until Edit is pressed');
  await expectAccessible(shop, 'listing with own review, Arabic');
  await shoot(shop, 'listing-arabic-wide');
  await shop.getByRole('button', { name: t('Edit') }).click();
  await shop.getByText(t('Edit your review')).waitFor();
  await stars.nth(4).focus();
  await shop.keyboard.press('ArrowLeft');
  await postReview.click();
  await shop.getByRole('button', { name: t('Edit') }).waitFor();
  assert.equal(sql(`select rating || '|' || body || '|' || author_name from public.reviews where listing_id = ${quoted(cards)}`),
    '1|Clear and easy to print.|Ben O.', 'in a right-to-left page the left arrow moves to the next star, wrapping');
  await shop.getByRole('button', { name: t('Delete') }).click();
  await shop.getByText(t('How did it work for you?')).waitFor();
  assert.equal(sql(`select count(*) from public.reviews`), '0');
  await stars.nth(3).click();
  await shop.getByLabel(t('Review (optional)')).fill('   ');
  await postReview.click();
  await shop.getByRole('button', { name: t('Edit') }).waitFor();
  assert.equal(sql(`select coalesce(body, 'none') from public.reviews`), 'none', 'a text of only spaces is stored as none');
  const review = sql(`select id from public.reviews`);

  // A family member who does not have it, narrow: no review form, reports the listing, the review
  // and the community post, each twice.
  const home = await freshPage(NARROW);
  await openSignedIn(home, `/listing/${cards}`, family.email);
  await home.getByRole('heading', { name: 'Reviews' }).waitFor();
  await home.getByText('Ben O.').waitFor();
  assert.equal(await home.getByRole('button', { name: 'Post review' }).count(), 0);
  const refused = await writeAsPageUser(home, 'POST', 'reviews', { listing_id: cards, buyer_id: family.userId, rating: 5 });
  assert.equal(refused.status, 403);
  assert.match(refused.body, /Only people who have this resource can review it\./);
  await home.getByRole('button', { name: 'Report this resource' }).click();
  await home.getByText('What’s wrong with this resource?').waitFor();
  await home.getByRole('radio', { name: 'Spam' }).click();
  await home.getByLabel('Details (optional)').fill('Looks like an advert.');
  await expectAccessible(home, 'report form open, narrow');
  await shoot(home, 'reviews-report-form-narrow');
  await home.getByRole('button', { name: 'Send report' }).click();
  await home.getByText('Thanks. Velmora’s moderators will take a look.').waitFor();
  await home.getByRole('button', { name: 'Report this review' }).click();
  await home.getByRole('button', { name: 'Send report' }).click();
  await home.getByText('Thanks. Velmora’s moderators will take a look.').nth(1).waitFor();
  await home.reload();
  await home.getByRole('button', { name: 'Report this resource' }).click();
  await home.getByRole('button', { name: 'Send report' }).click();
  await home.getByText('Thanks. Velmora’s moderators will take a look.').waitFor();
  for (let round = 0; round < 2; round += 1) {
    await home.goto(`${BASE}/community/${post}`);
    await home.getByRole('button', { name: 'Report this post' }).click();
    await home.getByRole('button', { name: 'Send report' }).click();
    await home.getByText('Thanks. Velmora’s moderators will take a look.').waitFor();
  }
  assert.equal(sql(`select string_agg(target_type || ':' || reason || ':' || coalesce(details, '-'), ',' order by created_at)
                    from public.moderation_reports where reporter_id = ${quoted(family.userId)}`),
  'listing:spam:Looks like an advert.,review:student_data:-,community_post:student_data:-', 'one report per target');

  // The reported seller: no review form or report control on their own listing, sent away from
  // the moderation screen, reads no reports, changes nothing.
  const desk = await freshPage(WIDE);
  await openSignedIn(desk, `/listing/${cards}`, seller.email);
  await desk.getByRole('heading', { name: 'Reviews' }).waitFor();
  assert.equal(await desk.getByRole('button', { name: 'Post review' }).count(), 0);
  assert.equal(await desk.getByRole('button', { name: 'Report this resource' }).count(), 0);
  await desk.goto(`${BASE}/listing/review`);
  await desk.waitForURL((url) => url.pathname === '/market');
  assert.deepEqual(await readAsPageUser(desk, 'moderation_reports?select=id'), []);
  await writeAsPageUser(desk, 'PATCH', `moderation_reports?target_id=eq.${post}`, { status: 'dismissed' });
  await writeAsPageUser(desk, 'PATCH', `listings?id=eq.${fractions}`, { review_note: 'Approved by me' });
  assert.equal(sql(`select string_agg(distinct status, ',') from public.moderation_reports`), 'open');
  assert.equal(sql(`select coalesce(review_note, 'none') || '|' || status from public.listings where id = ${quoted(fractions)}`), 'none|pending_review');

  // The moderator, dark: both queues, approve one listing, reject the other with a note.
  const mod = await freshPage(WIDE, { colorScheme: 'dark' });
  await openSignedIn(mod, '/market', moderator.email);
  await mod.getByRole('button', { name: 'Moderation' }).click();
  await mod.getByRole('heading', { name: 'Moderation' }).waitFor();
  await mod.getByRole('radio', { name: 'New listings (2)' }).waitFor();
  await mod.getByRole('radio', { name: 'Reports (3)' }).waitFor();
  await mod.getByText('No files attached.').first().waitFor();
  await expectAccessible(mod, 'moderation, new listings, dark');
  await shootNarrowToo(mod, 'moderation-listings');
  await mod.getByRole('button', { name: 'Approve and publish' }).first().click();
  await mod.getByRole('heading', { name: 'Fraction goal pack' }).waitFor({ state: 'detached' });
  await mod.getByRole('button', { name: 'Reject', exact: true }).click();
  const reject = mod.getByRole('button', { name: 'Reject listing' });
  assert.equal(await reject.isDisabled(), true, 'no note yet');
  await mod.getByLabel('Note for the seller').fill('Page 3 shows a student’s first name.');
  await expectAccessible(mod, 'moderation, rejecting, dark');
  await reject.click();
  await mod.getByText('All caught up').waitFor();
  assert.equal(sql(`select string_agg(status || ':' || (published_at is not null) || ':' || coalesce(review_note, '-'), ',' order by title)
                    from public.listings where id in (${quoted(fractions)}, ${quoted(reading)})`),
  'published:true:-,removed:false:Page 3 shows a student’s first name.');

  // Reports, oldest first: dismiss the listing's, remove the review and the post.
  await mod.getByRole('radio', { name: 'Reports (3)' }).click();
  await mod.getByText('Reporter’s note: Looks like an advert.').waitFor();
  await mod.getByText('by Ben O.').waitFor();
  await mod.getByText('by Rosa L.').waitFor();
  await expectAccessible(mod, 'moderation, reports, dark');
  await shootNarrowToo(mod, 'moderation-reports');
  await mod.getByRole('button', { name: 'Dismiss report' }).first().click();
  await mod.getByRole('radio', { name: 'Reports (2)' }).waitFor();
  await mod.getByRole('button', { name: 'Remove it' }).first().click();
  await mod.getByRole('radio', { name: 'Reports (1)' }).waitFor();
  await mod.getByRole('button', { name: 'Remove it' }).click();
  await mod.getByText('No open reports').waitFor();
  await expectAccessible(mod, 'moderation, no reports, dark');
  assert.equal(sql(`select count(*) from public.reviews where id = ${quoted(review)}`), '0');
  assert.equal(sql(`select status from public.community_posts where id = ${quoted(post)}`), 'removed');
  assert.equal(sql(`select status from public.listings where id = ${quoted(cards)}`), 'published');
  assert.equal(sql(`select string_agg(target_type || ':' || status || ':' || (resolved_by = ${quoted(moderator.userId)}), ',' order by created_at)
                    from public.moderation_reports`),
  'listing:dismissed:true,review:actioned:true,community_post:actioned:true');

  // The seller sees the note; the removed post is gone for its readers.
  await desk.goto(`${BASE}/listing/${reading}`);
  await desk.getByText('Page 3 shows a student’s first name.').waitFor();
  await home.goto(`${BASE}/community/${post}`);
  await home.getByText('This post isn’t available').waitFor();
});

test('twenty buyers reviewing one listing at once leave an exact count and average', async () => {
  const oak = addSchool('Oak Elementary');
  const seller = addMember(oak, 'case_manager', 'Rosa Lopez');
  sql(`insert into public.seller_accounts (user_id, display_name) values (${quoted(seller.userId)}, 'Ms. Lopez')`);
  const listing = addListing(seller.userId, 'Visual schedule cards', 'published', 1);
  const buyers = Array.from({ length: 20 }, (_, i) => {
    const email = uniqueEmail(`reviewer${i}`);
    return { email, userId: createUser(email, PASSWORD, { full_name: `Reviewer ${i}` }), rating: ((i * 7) % 5) + 1 };
  });
  sql(`insert into public.purchases (buyer_id, listing_id, status, amount_cents)
       select unnest(array[${buyers.map((b) => quoted(b.userId)).join(',')}]::uuid[]), ${quoted(listing)}, 'paid', 0`);
  const tokens = await Promise.all(
    buyers.map(async (b) => {
      const response = await fetch(`${BASE}/auth/v1/token?grant_type=password`, {
        method: 'POST',
        headers: { apikey: PUBLISHABLE_KEY, 'content-type': 'application/json' },
        body: JSON.stringify({ email: b.email, password: PASSWORD }),
      });
      return (await response.json()).access_token;
    }),
  );
  const answers = await Promise.all(
    buyers.map((b, i) =>
      fetch(`${BASE}/rest/v1/reviews`, {
        method: 'POST',
        headers: { apikey: PUBLISHABLE_KEY, authorization: `Bearer ${tokens[i]}`, 'content-type': 'application/json' },
        body: JSON.stringify({ listing_id: listing, buyer_id: b.userId, rating: b.rating }),
      }).then((r) => r.status),
    ),
  );
  assert.deepEqual(answers, Array(20).fill(201));
  const sum = buyers.reduce((total, b) => total + b.rating, 0);
  assert.equal(sql(`select rating_count || '|' || rating_avg from public.listings where id = ${quoted(listing)}`), `20|${(sum / 20).toFixed(2)}`);
});
