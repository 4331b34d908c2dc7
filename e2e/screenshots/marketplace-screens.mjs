// Screenshots of the marketplace: browsing with cards, the library, the seller's own section, a
// listing as a buyer and as its seller, the listing editor and a seller's page, wide (1240×820) and
// narrow (420×800). Run it through with-throwaway-server; it writes full-page PNGs into the folder.
import { mkdirSync } from 'node:fs';
import { addMember, addSchool, BASE, launchBrowser, quoted, sql } from '../browser/harness.mjs';
import { fullPageShot } from './fullPageShot.mjs';
import { signedInPage } from './signedInPage.mjs';

const outDir = process.argv[2] ?? '/tmp/velmora-marketplace';
mkdirSync(outDir, { recursive: true });
const SIZES = { wide: { width: 1240, height: 820 }, narrow: { width: 420, height: 800 } };

const seller = addMember(addSchool('Oak Elementary'), 'case_manager', 'Rosa Lopez');
const buyer = addMember(addSchool('Pine Middle'), 'gen_ed_teacher', 'Ben Ortiz');
sql(`insert into public.seller_accounts (user_id, display_name, bio)
     values (${quoted(seller.userId)}, 'Ms. Lopez’s Resource Room', 'Resource teacher for fifteen years; visual supports and goal packs that families can use too.');
     insert into public.seller_payouts (user_id, provider_account_id, charges_enabled) values (${quoted(seller.userId)}, 'acct_shots', true)`);
const listings = [
  ['Visual schedule cards', 'Picture cards for morning routines, with a printable board and a short guide for families.', 'visual', 0, '{K–2}', '{Life skills}', 12, 4.7, 9],
  ['Fraction goal pack', 'Ten measurable fraction goals with data sheets, progress monitors and answer keys included.', 'goal_pack', 450, '{3–5}', '{Math}', 31, 4.2, 14],
  ['Social story: fire drill', 'A short illustrated story that prepares students for a fire drill, with a family version.', 'resource', 150, '{PreK,K–2}', '{Social-emotional}', 5, null, 0],
  ['IEP meeting prep template', 'A one-page template families fill in before the meeting: strengths, worries, questions and goals.', 'template', 0, '{6–8,9–12}', '{Communication}', 44, 4.9, 21],
];
const ids = listings.map(([title, description, kind, price, grades, goals, sales, rating, ratings]) =>
  sql(`insert into public.listings (seller_id, title, description, kind, price_cents, grade_bands, goal_areas, status, sales_count, rating_avg, rating_count)
       values (${quoted(seller.userId)}, ${quoted(title)}, ${quoted(description)}, ${quoted(kind)}, ${price}, ${quoted(grades)}, ${quoted(goals)},
               'published', ${sales}, ${rating ?? 'null'}, ${ratings}) returning id`));
// Each listing gets a file record; the picture needs no bytes behind it.
for (const id of ids) {
  const path = `${seller.userId}/${id}/1-main.pdf`;
  sql(`insert into storage.objects (bucket_id, name, owner, file_key, content_type, size)
       values ('marketplace-files', ${quoted(path)}, ${quoted(seller.userId)}, md5(${quoted(path)}), 'application/pdf', 482133)`);
  sql(`insert into public.listing_files (listing_id, storage_path, filename) values (${quoted(id)}, ${quoted(path)}, 'Main file.pdf')`);
}
// Adding a file sends a listing back to review; a moderator's approval puts them live again.
sql(`update public.listings set status = 'published' where seller_id = ${quoted(seller.userId)}`);
sql(`insert into public.purchases (buyer_id, listing_id, amount_cents, platform_fee_cents, status)
     values (${quoted(buyer.userId)}, ${quoted(ids[0])}, 0, 0, 'paid')`);

const browser = await launchBrowser();
const shoot = (page, name) => fullPageShot(page, outDir, name);
const signedIn = (viewport, email) => signedInPage(browser, email, { viewport });

try {
  for (const [size, viewport] of Object.entries(SIZES)) {
    const shopper = await signedIn(viewport, buyer.email);
    await shopper.goto(`${BASE}/market`);
    await shopper.getByRole('button', { name: /^Fraction goal pack/ }).waitFor();
    await shoot(shopper, `market-browse-${size}`);
    await shopper.getByRole('radio', { name: 'My library' }).click();
    await shopper.getByRole('button', { name: 'Open Visual schedule cards' }).waitFor();
    await shoot(shopper, `market-library-${size}`);
    await shopper.goto(`${BASE}/listing/${ids[1]}`);
    await shopper.getByRole('button', { name: 'Buy for $4.50' }).waitFor();
    await shoot(shopper, `listing-buyer-${size}`);
    await shopper.goto(`${BASE}/seller/${seller.userId}`);
    await shopper.getByText('Ms. Lopez’s Resource Room').first().waitFor();
    await shoot(shopper, `seller-page-${size}`);
    await shopper.context().close();

    const owner = await signedIn(viewport, seller.email);
    await owner.goto(`${BASE}/market`);
    await owner.getByRole('radio', { name: 'Sell' }).click();
    await owner.getByRole('button', { name: 'Edit Fraction goal pack' }).waitFor();
    await shoot(owner, `market-sell-${size}`);
    await owner.goto(`${BASE}/listing/${ids[2]}`);
    await owner.getByRole('button', { name: 'Edit listing' }).waitFor();
    await shoot(owner, `listing-owner-${size}`);
    await owner.goto(`${BASE}/listing/edit?id=${ids[2]}`);
    await owner.getByLabel('Title').waitFor();
    await shoot(owner, `listing-editor-${size}`);
    await owner.context().close();
  }
} finally {
  await browser.close();
}
console.log(`screenshots in ${outDir}`);
