// Shared by the sign-up and conference journeys: signing in on a deep link, and a class with its
// families made straight in the database.
import { openSignedIn, quoted, sql } from './harness.mjs';

export { openSignedIn };

/** Opens `path` signed out, signs in there and waits until the page is back at `path`. */
/** A class taught by `teacherId` (on each student's team), with a student per family; yields the ids. */
export function classWithFamilies(orgId, teacherId, name, families) {
  const classId = sql(`insert into public.classes (org_id, name, school_year) values (${quoted(orgId)}, ${quoted(name)}, '2026-2027') returning id`);
  sql(`insert into public.class_staff (class_id, user_id) values (${quoted(classId)}, ${quoted(teacherId)})`);
  const students = families.map(([first, last, guardianId, restricted = false]) => {
    const id = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, ${quoted(first)}, ${quoted(last)}) returning id`);
    sql(`insert into public.class_enrollments (class_id, student_id) values (${quoted(classId)}, ${quoted(id)})`);
    sql(`insert into public.student_guardians (student_id, user_id, access_restricted) values (${quoted(id)}, ${quoted(guardianId)}, ${restricted})`);
    sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(id)}, ${quoted(teacherId)}, 'full')`);
    return id;
  });
  return { classId, students };
}
