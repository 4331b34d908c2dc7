// Shared by the class-update journeys: a school with a class, families, photos, signing in.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { addMember, addMembership, addSchool, BASE, createUser, PASSWORD, quoted, signIn, sql, uniqueEmail } from './harness.mjs';

export async function openSignedIn(page, path, email, heading) {
  await page.goto(`${BASE}${path}`);
  await page.getByRole('button', { name: /^(Sign in|Iniciar sesión)$/ }).first().click();
  await signIn(page, email, PASSWORD);
  await page.getByRole('heading', { name: heading }).waitFor({ timeout: 30_000 });
}

/** A school with a teacher of Room 12, whose students are Maya (photo consent) and Noah. */
export function school(name) {
  const orgId = addSchool(name);
  const teacher = addMember(orgId, 'case_manager', 'Tess Moreno');
  const classId = sql(`insert into public.classes (org_id, name, school_year, created_by) values (${quoted(orgId)}, 'Room 12', '2026-2027', ${quoted(teacher.userId)}) returning id`);
  sql(`insert into public.class_staff values (${quoted(classId)}, ${quoted(teacher.userId)})`);
  const student = (first, consent) => {
    const id = sql(`insert into public.students (org_id, first_name, last_name, media_consent) values (${quoted(orgId)}, ${quoted(first)}, 'Ruiz', ${quoted(consent)}) returning id`);
    sql(`insert into public.class_enrollments values (${quoted(classId)}, ${quoted(id)})`);
    sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(id)}, ${quoted(teacher.userId)}, 'full')`);
    return id;
  };
  return { orgId, classId, teacher, maya: student('Maya', 'granted'), noah: student('Noah', 'unknown') };
}

export function addFamily(orgId, studentId, fullName, language = 'en', restricted = false) {
  const email = uniqueEmail('family');
  const userId = createUser(email, PASSWORD, { full_name: fullName });
  sql(`update public.profiles set preferred_language = ${quoted(language)} where id = ${quoted(userId)}`);
  addMembership(orgId, userId, 'guardian');
  sql(`insert into public.student_guardians (student_id, user_id, access_restricted) values (${quoted(studentId)}, ${quoted(userId)}, ${restricted})`);
  return { userId, email };
}

export function photo(width, height) {
  const file = join(mkdtempSync(join(tmpdir(), 'velmora-photo-')), 'photo.jpg');
  execFileSync('convert', ['-size', `${width}x${height}`, 'gradient:orange-blue', '-quality', '80', file]);
  return file;
}
