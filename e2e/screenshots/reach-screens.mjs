// Screenshots of family reach, the contact log, positive notes and the activity log, wide
// (1240×820) and narrow (420×800), in Debian's Chromium. A class with families in every state
// of reach and a year of contact with one of them is set up on the server's cluster. Run it
// through reach-screens (the wrapper starts a throwaway server); it writes full-page PNGs.
import { mkdirSync } from 'node:fs';
import { addMember, addSchool, BASE, launchBrowser, quoted, signIn, sql } from '../browser/harness.mjs';
import { fullPageShot } from './fullPageShot.mjs';

const outDir = process.argv[2] ?? '/tmp/velmora-reach';
mkdirSync(outDir, { recursive: true });
const SIZES = { wide: { width: 1240, height: 820 }, narrow: { width: 420, height: 800 } };

const orgId = addSchool('Lincoln Elementary');
const teacher = addMember(orgId, 'sped_coordinator', 'Ana Ruiz');
const asTeacher = (statement) =>
  sql(`select set_config('request.jwt.claims', json_build_object('sub', ${quoted(teacher.userId)}, 'role', 'authenticated')::text, false); ${statement}`)
    .split('\n')
    .pop();
const classId = sql(`insert into public.classes (org_id, name, school_year) values (${quoted(orgId)}, 'Room 12', '2026-2027') returning id`);
sql(`insert into public.class_staff values (${quoted(classId)}, ${quoted(teacher.userId)})`);
const students = {};
for (const [first, last, family] of [
  ['Maya', 'Ruiz', 'Luis Ruiz'],
  ['Noah', 'Kim', 'Ada Kim'],
  ['Leo', 'Park', null],
  ['Zoë', 'O’Neil', 'Sam O’Neil'],
]) {
  const id = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, ${quoted(first)}, ${quoted(last)}) returning id`);
  sql(`insert into public.class_enrollments values (${quoted(classId)}, ${quoted(id)})`);
  if (family) {
    const member = addMember(orgId, 'guardian', family);
    sql(`insert into public.student_guardians (student_id, user_id) values (${quoted(id)}, ${quoted(member.userId)})`);
    students[first] = { id, family: member.userId };
  } else students[first] = { id };
}
// Maya: a class update opened, messages each way, a protected one, a note, a booking, a sign-up.
const post = asTeacher(`select public.create_post(${quoted(classId)}, 'announcement', 'Bring a coat tomorrow.', 'Field trip', 'class', '{}', '[]', true)`);
sql(`insert into public.post_seen (post_id, user_id) values (${quoted(post)}, ${quoted(students.Maya.family)})`);
sql(`insert into public.post_acknowledgements (post_id, user_id) values (${quoted(post)}, ${quoted(students.Maya.family)})`);
asTeacher(`select public.create_post(${quoted(classId)}, 'praise', 'Maya helped a classmate today.', null, 'tagged', array[${quoted(students.Maya.id)}]::uuid[])`);
const conversation = asTeacher(`select public.start_conversation(${quoted(orgId)}, array[${quoted(students.Maya.family)}]::uuid[], ${quoted(students.Maya.id)})`);
sql(`insert into public.messages (conversation_id, org_id, sender_id, body, created_at) values
  (${quoted(conversation)}, ${quoted(orgId)}, ${quoted(students.Maya.family)}, 'Maya will be late on Monday.', now() - interval '3 days'),
  (${quoted(conversation)}, ${quoted(orgId)}, ${quoted(teacher.userId)}, 'Thanks for letting me know!', now() - interval '3 days' + interval '20 minutes')`);
asTeacher(`select public.send_message(${quoted(conversation)}, 'Her reading goal changes next week.', 'iep')`);
const sheet = asTeacher(`select public.create_signup_sheet(${quoted(classId)}, 'Zoo trip', '[{"label": "Chaperone", "needed": 4}]')`);
sql(`insert into public.signup_claims (item_id, user_id, quantity, student_id) select id, ${quoted(students.Maya.family)}, 2, ${quoted(students.Maya.id)} from public.signup_items where sheet_id = ${quoted(sheet)}`);
// Noah: only a message three weeks ago, so his family needs a nudge.
const noahTalk = asTeacher(`select public.start_conversation(${quoted(orgId)}, array[${quoted(students.Noah.family)}]::uuid[], ${quoted(students.Noah.id)})`);
sql(`insert into public.messages (conversation_id, org_id, sender_id, body, created_at) values
  (${quoted(noahTalk)}, ${quoted(orgId)}, ${quoted(teacher.userId)}, 'Noah did well.', now() - interval '21 days')`);

const browser = await launchBrowser();
let count = 0;

async function shoot(page, name) {
  await fullPageShot(page, outDir, name);
  count += 1;
}

for (const size of Object.keys(SIZES)) {
  const page = await (await browser.newContext({ viewport: SIZES[size] })).newPage();
  await page.goto(`${BASE}/sign-in`);
  await signIn(page, teacher.email);
  await page.getByRole('navigation', { name: 'Main' }).waitFor({ timeout: 30_000 });

  await page.goto(`${BASE}/family-reach`);
  await page.getByText('Families joined').waitFor();
  await shoot(page, `family-reach-${size}`);
  await page.getByRole('radio', { name: /^Everyone/ }).click();
  await shoot(page, `family-reach-everyone-${size}`);

  await page.goto(`${BASE}/contact-log?student=${students.Maya.id}`);
  await page.getByRole('button', { name: 'Download (CSV)' }).waitFor();
  await shoot(page, `contact-log-${size}`);

  await page.goto(`${BASE}/positive-notes`);
  await page.getByText(/students$/).first().waitFor();
  await page.getByRole('button', { name: 'Write a note to Noah’s family' }).click();
  await page.getByRole('button', { name: /^I noticed Noah/ }).click();
  await shoot(page, `positive-notes-${size}`);

  await page.goto(`${BASE}/activity`);
  await page.getByText(/sent a protected/).waitFor();
  await shoot(page, `activity-${size}`);
  await page.context().close();
}
await browser.close();
console.log(`${count} screenshots in ${outDir}`);
