// Sign-up sheets and conferences in a real browser against the real server: a teacher opens them
// for a class, families claim items and book times, and nobody outside the class sees any of it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { classWithFamilies, openSignedIn } from './signups-setup.mjs';
import { addMember, addSchool, browserForFile, quoted, readAsPageUser, sql } from './harness.mjs';

const { freshPage } = browserForFile();

/** The list entry of one sheet item, found by its label. */
const itemRow = (page, label) => page.getByRole('listitem').filter({ hasText: label });

test('a teacher shares a sheet from a template; families claim, step and cancel; a stale claim is refused', async () => {
  const orgId = addSchool('Maple Elementary');
  const teacher = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const parent = addMember(orgId, 'guardian', 'Luis Ruiz');
  const other = addMember(orgId, 'guardian', 'Ada Kim');
  const { students } = classWithFamilies(orgId, teacher.userId, 'Room 12', [
    ['Maya', 'Ruiz', parent.userId],
    ['Noah', 'Kim', other.userId],
  ]);

  const page = await freshPage({ width: 1240, height: 820 });
  await openSignedIn(page, '/signups', teacher.email);
  await page.getByText('Nothing scheduled yet').waitFor();
  await expectAccessible(page, 'sign-ups, staff, empty');

  await page.getByRole('button', { name: 'New sign-up sheet' }).click();
  await page.getByRole('heading', { name: 'New sign-up sheet' }).waitFor();
  await page.getByRole('radio', { name: 'Field trip' }).click();
  assert.equal(await page.getByRole('textbox', { name: 'Title' }).inputValue(), 'Field trip helpers');
  assert.equal(await page.getByRole('textbox', { name: 'Item 2' }).inputValue(), 'Driver');
  await page.getByLabel('How many').nth(1).fill('0');
  await page.getByText('Each item needs how many are needed (1 or more).').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Share with families' }).isDisabled(), true);
  await expectAccessible(page, 'new sheet, with a problem');
  await page.getByLabel('How many').nth(1).fill('1x');
  assert.equal(await page.getByLabel('How many').nth(1).inputValue(), '1');
  await page.getByRole('button', { name: 'Share with families' }).click();
  await page.getByRole('heading', { name: 'Field trip helpers' }).waitFor();
  await page.getByText('0 of 5 filled').waitFor();
  await expectAccessible(page, 'sign-ups, staff, a sheet');

  // The family signs up, takes one more, one fewer, and cancels.
  const family = await freshPage();
  await openSignedIn(family, '/signups', parent.email);
  const chaperone = itemRow(family, 'Chaperone');
  await chaperone.getByText('4 of 4 still needed').waitFor();
  await expectAccessible(family, 'sign-ups, family, a sheet');
  await chaperone.getByRole('button', { name: 'Sign up' }).click();
  await chaperone.getByText('You signed up').waitFor();
  await chaperone.getByRole('button', { name: 'One more' }).click();
  await chaperone.getByText('You’re bringing 2').waitFor();
  await chaperone.getByText('2 of 4 still needed').waitFor();
  await expectAccessible(family, 'sign-ups, family, claimed');
  assert.equal(
    sql(`select c.quantity || ':' || c.student_id from public.signup_claims c join public.signup_items i on i.id = c.item_id where i.label = 'Chaperone' and c.user_id = ${quoted(parent.userId)}`),
    `2:${students[0]}`,
  );
  await page.reload();
  await page.getByText('Maya Ruiz · Luis Ruiz · ×2').waitFor();
  await chaperone.getByRole('button', { name: 'Cancel' }).click();
  await chaperone.getByRole('button', { name: 'Sign up' }).waitFor();

  // Another family takes the last driver while this page still offers it.
  const driver = itemRow(family, 'Driver');
  await driver.getByText('1 of 1 still needed').waitFor();
  sql(`insert into public.signup_claims (item_id, user_id, quantity) select id, ${quoted(other.userId)}, 1 from public.signup_items where label = 'Driver'`);
  await driver.getByRole('button', { name: 'Sign up' }).click();
  await family.getByRole('alert').filter({ hasText: 'All filled. Thank you!' }).waitFor();
  await driver.getByText('All filled. Thank you!').waitFor();
  assert.equal(await driver.getByRole('button', { name: 'Sign up' }).count(), 0);
  // Families read their own claims only.
  assert.deepEqual(await readAsPageUser(family, 'signup_claims?select=user_id'), []);

  // Closing stops claims; deleting with claims says families should be told.
  await page.reload();
  await page.getByRole('button', { name: 'Close sign-ups' }).click();
  await page.getByText('Closed', { exact: true }).waitFor();
  await family.reload();
  await family.getByText('Sign-ups are closed').waitFor();
  assert.equal(await itemRow(family, 'Chaperone').getByRole('button').count(), 0);
  await page.getByRole('button', { name: 'Delete' }).click();
  const dialog = page.getByRole('alertdialog', { name: 'Delete “Field trip helpers”?' });
  await dialog.getByText('Families who signed up won’t see it anymore, so let them know.').waitFor();
  await expectAccessible(page, 'delete sheet dialog');
  await dialog.getByRole('button', { name: 'Delete sign-up sheet' }).click();
  await page.getByText('Nothing scheduled yet').waitFor();
});
