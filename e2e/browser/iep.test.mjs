// IEP drafting in a real browser against the real server and a stand-in model: a case manager
// drafts for a roster student, checks a goal, takes one from the bank and takes the assistant's
// suggestion; a failing assistant leaves the text alone; saving survives a broken connection and a
// second window; an expired draft is gone; nobody else sees a draft, on screen or through their
// own session.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { addMember, addSchool, BASE, browserForFile, modelCalls, openSignedIn, quoted, readAsPageUser, setModelMode, sql } from './harness.mjs';

const { freshPage } = browserForFile();

function addStudent(orgId, first, last, grade, team = []) {
  const id = sql(`insert into public.students (org_id, first_name, last_name, grade) values (${quoted(orgId)}, ${quoted(first)}, ${quoted(last)}, ${quoted(grade)}) returning id`);
  for (const [userId, scope] of team) {
    sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(id)}, ${quoted(userId)}, ${quoted(scope)})`);
  }
  return id;
}

// Waits until the stored section (or the given expression over it) reads `expected`.
async function waitForStored(draftId, sectionType, expected, expression = 'content') {
  let stored = '';
  for (let i = 0; i < 60 && stored !== expected; i += 1) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    stored = sql(`select ${expression} from public.iep_sections where workspace_id = ${quoted(draftId)} and section_type = ${quoted(sectionType)}`);
  }
  assert.equal(stored, expected);
}

function addDraft(orgId, ownerId, title, sections, { kind = 'iep', pseudonym = null } = {}) {
  const id = sql(`insert into public.iep_workspaces (org_id, owner_id, kind, title, pseudonym)
                  values (${quoted(orgId)}, ${quoted(ownerId)}, ${quoted(kind)}, ${quoted(title)}, ${pseudonym ? quoted(pseudonym) : 'null'})
                  returning id`);
  sections.forEach(([type, content], position) =>
    sql(`insert into public.iep_sections (workspace_id, section_type, position, content)
         values (${quoted(id)}, ${quoted(type)}, ${position}, ${quoted(content)})`));
  return id;
}

const GOAL = 'By May 2027, given a visual schedule, the student will read 40 words correct per minute as measured by weekly probes';

test('drafting an IEP for a roster student: checker, bank, autosave and the assistant’s suggestion', async () => {
  const orgId = addSchool('Birch Hollow School');
  const manager = addMember(orgId, 'case_manager', 'Carmen Mendez');
  addStudent(orgId, 'Maya', 'Ruiz', '3', [[manager.userId, 'full']]);
  const page = await freshPage({ width: 420, height: 800 });
  await openSignedIn(page, '/iep', manager.email);
  await page.getByText('Start an IEP or progress report draft.', { exact: false }).waitFor();
  await page.getByText('Starter').first().waitFor();
  await expectAccessible(page, 'IEP assistant, no drafts');

  // The goal checker scores as the user types; a goal from the bank fills it.
  await page.getByLabel('Annual goal').fill('By May 2027 the student will read');
  await page.getByText('2 / 5').waitFor();
  await page.getByText('Add a measurable criterion (e.g. "80% accuracy in 4 of 5 trials").').waitFor();
  await page.getByLabel('Annual goal').fill(GOAL);
  await page.getByText('5 / 5').waitFor();
  await page.getByText('Timeframe ✓').waitFor();
  await page.getByRole('radio', { name: 'Math' }).click();
  await page.getByText('Grades K-2').first().waitFor();
  await page.getByRole('button', { name: 'Use this goal' }).first().click();
  assert.match(await page.getByLabel('Annual goal').inputValue(), /^By the annual review, given .*, the student will .*, as measured by .*\.$/);
  await page.getByText('5 / 5').waitFor();
  await expectAccessible(page, 'IEP assistant, goal checked, math goals');

  await page.getByRole('button', { name: 'New draft' }).click();
  await page.getByRole('heading', { name: 'New draft' }).waitFor();
  await expectAccessible(page, 'new draft');
  const create = page.getByRole('button', { name: 'Create draft' });
  assert.equal(await create.isDisabled(), true);
  await page.getByRole('radio', { name: 'Maya Ruiz' }).click();
  await create.click();
  await page.waitForURL(/\/draft\/[0-9a-f-]{36}$/);
  const draftId = page.url().split('/').pop();
  await page.getByText('Maya Ruiz · IEP draft').waitFor();
  await page.getByRole('heading', { name: /^Annual IEP \d{4}-\d{4}$/ }).waitFor();
  assert.equal(sql(`select grade || '|' || (select count(*) from public.iep_sections where workspace_id = w.id) from public.iep_workspaces w where id = ${quoted(draftId)}`), '3|4');
  await expectAccessible(page, 'draft, four empty sections');

  // Typing saves after a pause; the stored text follows.
  const plaafp = page.getByRole('textbox', { name: 'Present levels (PLAAFP)' });
  await plaafp.fill('Maya reads 42 wcpm on grade-1 passages.');
  let stored = '';
  for (let i = 0; i < 40 && !stored.startsWith('Maya reads'); i += 1) {
    await page.waitForTimeout(250);
    stored = sql(`select content from public.iep_sections where workspace_id = ${quoted(draftId)} and section_type = 'plaafp'`);
  }
  assert.equal(stored, 'Maya reads 42 wcpm on grade-1 passages.', await page.getByRole('status').allTextContents().then(String));
  await page.waitForTimeout(500);
  const statuses = await page.getByRole('status').allTextContents();
  assert.ok(statuses.length >= 4 && statuses.every((text) => text === 'Saved'), statuses.join('|'));

  // The assistant's suggestion comes back with the student's name restored, and taking it saves it.
  await page.getByRole('button', { name: 'Improve with AI' }).click();
  await page.getByText('Suggestion: review before using').waitFor();
  await page.getByText('Suggested wording: Maya reads 42 wcpm on grade-1 passages.').waitFor();
  await expectAccessible(page, 'draft, suggestion shown');
  await page.getByRole('button', { name: 'Replace my text' }).click();
  assert.equal(await plaafp.inputValue(), 'Suggested wording: Maya reads 42 wcpm on grade-1 passages.');
  await waitForStored(draftId, 'plaafp', 'Suggested wording: Maya reads 42 wcpm on grade-1 passages.|true', 'content || \'|\' || ai_generated');

  await page.goto(`${BASE}/iep`);
  await page.getByText(/^Maya R\. · IEP · edited /).waitFor();
});

test('someone else’s draft shows nothing: a coordinator, a teammate on the student and the family', async () => {
  const orgId = addSchool('Aspen Ridge School');
  const owner = addMember(orgId, 'case_manager', 'Olivia Owner');
  const coordinator = addMember(orgId, 'sped_coordinator', 'Cora Coordinator');
  const teammate = addMember(orgId, 'service_provider', 'Tomas Teammate');
  const family = addMember(orgId, 'guardian', 'Fatima Family');
  const student = addStudent(orgId, 'Noah', 'Kim', '5', [[owner.userId, 'full'], [teammate.userId, 'services']]);
  sql(`insert into public.student_guardians (student_id, user_id) values (${quoted(student)}, ${quoted(family.userId)})`);
  const draftId = sql(`insert into public.iep_workspaces (org_id, owner_id, kind, title, student_id)
                       values (${quoted(orgId)}, ${quoted(owner.userId)}, 'iep', 'Private plan for Noah', ${quoted(student)})
                       returning id`);
  sql(`insert into public.iep_sections (workspace_id, section_type, position, content) values (${quoted(draftId)}, 'plaafp', 0, 'Noah reads well.')`);

  for (const [who, person] of [['coordinator', coordinator], ['teammate', teammate], ['family', family]]) {
    const page = await freshPage({ width: 1240, height: 820 });
    await openSignedIn(page, '/', person.email);
    assert.deepEqual(await readAsPageUser(page, 'iep_workspaces?select=id,title'), [], `${who} reads no draft`);
    assert.deepEqual(await readAsPageUser(page, 'iep_sections?select=id,content'), [], `${who} reads no section`);
    await page.goto(`${BASE}/draft/${draftId}`);
    await page.waitForLoadState('networkidle');
    assert.equal(await page.getByText('Private plan for Noah').count(), 0, `${who} sees no title`);
    assert.equal(await page.getByText('Noah reads well.').count(), 0, `${who} sees no text`);
    if (who !== 'family') {
      await page.getByText('This draft isn’t available. It may have expired or been deleted.').waitFor();
      if (who === 'coordinator') {
        await expectAccessible(page, 'draft not available');
        await page.goto(`${BASE}/iep`);
        await page.getByText('Start an IEP or progress report draft.', { exact: false }).waitFor();
        assert.equal(await page.getByText('Private plan for Noah').count(), 0);
      }
    }
    await page.context().close();
  }

  assert.equal(sql(`select count(*) from public.iep_workspaces where id = ${quoted(draftId)}`), '1', 'the owner still has it');
});

test('a placeholder progress report: the narrative from notes, a failing assistant, an expired draft', async () => {
  const orgId = addSchool('Cedar Park School');
  const manager = addMember(orgId, 'case_manager', 'Dana Lopez');
  const draftId = addDraft(orgId, manager.userId, 'Spring progress', [['progress_report', ''], ['parent_summary', '']],
    { kind: 'progress_report', pseudonym: 'Student A' });
  const page = await freshPage({ width: 1240, height: 820 }, { colorScheme: 'dark' });
  await openSignedIn(page, `/draft/${draftId}`, manager.email);
  await page.getByRole('heading', { name: 'Spring progress' }).waitFor();
  await expectAccessible(page, 'progress report, empty, dark');

  // The narrative button waits for notes; with them it asks the model once.
  const narrative = page.getByRole('button', { name: 'Write narrative from my notes' }).first();
  assert.equal(await narrative.isDisabled(), true);
  await page.getByRole('textbox', { name: 'Your notes and data (for you and the assistant)' }).first().fill('Read 38, 41 and 44 wcpm in three probes.');
  const before = await modelCalls();
  await narrative.click();
  await page.getByText('Suggested wording: Read 38, 41 and 44 wcpm in three probes.').waitFor();
  assert.equal(await modelCalls(), before + 1);
  await page.getByRole('button', { name: 'Use this' }).click();
  await waitForStored(draftId, 'progress_report', 'Suggested wording: Read 38, 41 and 44 wcpm in three probes.');

  // A failing model: a clear message, the text stays as it was, stored and shown.
  await setModelMode('fail');
  try {
    await narrative.click();
    await page.getByText('The assistant couldn’t write a suggestion this time. Your text is unchanged. Please try again.').waitFor();
    await expectAccessible(page, 'progress report, assistant failed');
  } finally {
    await setModelMode('echo');
  }
  assert.equal(await page.getByRole('textbox', { name: 'Progress report narrative' }).inputValue(),
    'Suggested wording: Read 38, 41 and 44 wcpm in three probes.');

  // Once the draft expires it is gone from the list and from its own address.
  sql(`update public.iep_workspaces set expires_at = now() - interval '1 minute' where id = ${quoted(draftId)}`);
  await page.goto(`${BASE}/iep`);
  await page.getByText('Start an IEP or progress report draft.', { exact: false }).waitFor();
  assert.equal(await page.getByText('Spring progress').count(), 0);
  await page.goto(`${BASE}/draft/${draftId}`);
  await page.getByText('This draft isn’t available. It may have expired or been deleted.').waitFor();
});

test('saving through a broken connection and from a second window on the same draft', async () => {
  const orgId = addSchool('Maple Grove School');
  const manager = addMember(orgId, 'case_manager', 'Eli Moss');
  const draftId = addDraft(orgId, manager.userId, 'Annual plan', [['plaafp', 'First words.'], ['annual_goal', '']],
    { pseudonym: 'Student B' });
  const first = await freshPage({ width: 1240, height: 820 });
  await openSignedIn(first, `/draft/${draftId}`, manager.email);
  const plaafp = first.getByRole('textbox', { name: 'Present levels (PLAAFP)' });
  await plaafp.waitFor();

  // The connection breaks: the save fails visibly and is sent again once it is back.
  await first.route('**/rest/v1/iep_sections*', (route) =>
    route.request().method() === 'PATCH' ? route.abort('internetdisconnected') : route.continue());
  await plaafp.fill('Typed while offline.');
  await first.getByText('Not saved — check connection').waitFor({ timeout: 15_000 });
  await expectAccessible(first, 'draft, save failed');
  assert.equal(sql(`select content from public.iep_sections where workspace_id = ${quoted(draftId)} and section_type = 'plaafp'`), 'First words.');
  await first.unroute('**/rest/v1/iep_sections*');
  await plaafp.fill('Typed while offline, then saved.');
  await waitForStored(draftId, 'plaafp', 'Typed while offline, then saved.');

  // A second window edits the goal; reopening the first keeps its own text and takes the goal.
  const second = await (await first.context().browser().newContext({ viewport: { width: 1240, height: 820 } })).newPage();
  await openSignedIn(second, `/draft/${draftId}`, manager.email);
  await second.getByRole('textbox', { name: 'Present levels (PLAAFP)' }).waitFor();
  assert.equal(await second.getByRole('textbox', { name: 'Present levels (PLAAFP)' }).inputValue(), 'Typed while offline, then saved.');
  await second.getByRole('textbox', { name: 'Measurable annual goal' }).fill(GOAL);
  await waitForStored(draftId, 'annual_goal', GOAL);
  await first.reload();
  await first.getByRole('textbox', { name: 'Measurable annual goal' }).waitFor();
  assert.equal(await first.getByRole('textbox', { name: 'Measurable annual goal' }).inputValue(), GOAL);
  assert.equal(await first.getByRole('textbox', { name: 'Present levels (PLAAFP)' }).inputValue(), 'Typed while offline, then saved.');
});
