// Screenshots of IEP drafting: the assistant's home with drafts and a checked goal, the new-draft
// form, and a draft with filled, empty and assistant-written sections, wide (1240×820) and narrow
// (420×800). Run it through with-throwaway-server; it writes full-page PNGs into the given folder.
import { mkdirSync } from 'node:fs';
import { addMember, addSchool, BASE, launchBrowser, quoted, signIn, sql } from '../browser/harness.mjs';
import { fullPageShot } from './fullPageShot.mjs';

const outDir = process.argv[2] ?? '/tmp/velmora-iep';
mkdirSync(outDir, { recursive: true });
const SIZES = { wide: { width: 1240, height: 820 }, narrow: { width: 420, height: 800 } };

const orgId = addSchool('Birch Hollow School');
const manager = addMember(orgId, 'case_manager', 'Carmen Mendez');
const student = sql(`insert into public.students (org_id, first_name, last_name, grade) values (${quoted(orgId)}, 'Maya', 'Ruiz', '3') returning id`);
sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(student)}, ${quoted(manager.userId)}, 'full')`);
const draft = sql(`insert into public.iep_workspaces (org_id, owner_id, kind, title, student_id)
  values (${quoted(orgId)}, ${quoted(manager.userId)}, 'iep', 'Annual IEP 2026-2027', ${quoted(student)}) returning id`);
const sections = [
  ['plaafp', 'Maya reads 42 words correct per minute on grade-1 passages (Sept probes: 38, 41, 44). She recognises most sight words and asks for help when a word is new.', 'Sept probes 38, 41, 44', false],
  ['annual_goal', 'By May 2027, given a visual schedule, Maya will read 60 words correct per minute on grade-2 passages, as measured by weekly probes.', '', true],
  ['accommodations', '', '', false],
  ['services', '', '', false],
];
sections.forEach(([type, content, notes, ai], position) =>
  sql(`insert into public.iep_sections (workspace_id, section_type, position, content, notes, ai_generated)
       values (${quoted(draft)}, ${quoted(type)}, ${position}, ${quoted(content)}, ${quoted(notes)}, ${ai})`));
sql(`insert into public.iep_workspaces (org_id, owner_id, kind, title, pseudonym)
     values (${quoted(orgId)}, ${quoted(manager.userId)}, 'progress_report', 'Spring progress', 'Student A')`);

const browser = await launchBrowser();

const shoot = (page, name) => fullPageShot(page, outDir, name);

try {
  for (const [size, viewport] of Object.entries(SIZES)) {
    const page = await (await browser.newContext({ viewport })).newPage();
    await page.goto(`${BASE}/sign-in`);
    await signIn(page, manager.email);
    await page.getByRole('navigation', { name: 'Main' }).waitFor({ timeout: 30_000 });

    await page.goto(`${BASE}/iep`);
    await page.getByText('Spring progress').waitFor();
    await page.getByLabel('Annual goal').fill('By May 2027 the student will read');
    await page.getByText('2 / 5').waitFor();
    await shoot(page, `iep-home-${size}`);

    await page.goto(`${BASE}/draft/new`);
    await page.getByRole('button', { name: 'Create draft' }).waitFor();
    await page.getByRole('radio', { name: 'Maya Ruiz' }).click();
    await shoot(page, `iep-new-draft-${size}`);

    await page.goto(`${BASE}/draft/${draft}`);
    await page.getByRole('heading', { name: 'Annual IEP 2026-2027' }).waitFor();
    await shoot(page, `iep-draft-${size}`);
    await page.context().close();
  }
} finally {
  await browser.close();
}
console.log(`screenshots in ${outDir}`);
