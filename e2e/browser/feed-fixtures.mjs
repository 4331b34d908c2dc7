// Shared by the class-update journeys: a school with a class, families, photos, signing in.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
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

/**
 * A phone photo as cameras write it: the pixels stored sideways (`width`×`height`, red on top,
 * blue below) with an Exif orientation of 6 (turn a quarter clockwise to view) and a GPS
 * position. Viewed upright it is `height`×`width`, blue on the left and red on the right.
 */
export function sidewaysPhotoWithLocation(width, height) {
  const file = join(mkdtempSync(join(tmpdir(), 'velmora-photo-')), 'phone.jpg');
  execFileSync('convert', ['-size', `${width}x${height / 2}`, 'xc:red', '-size', `${width}x${height / 2}`, 'xc:blue', '-append', '-quality', '80', file]);
  // A little-endian TIFF block: IFD0 with Orientation and a pointer to the GPS IFD, which holds
  // latitude 41° 52' N.
  const tiff = Buffer.alloc(92);
  tiff.write('II', 0, 'latin1');
  tiff.writeUInt16LE(42, 2);
  tiff.writeUInt32LE(8, 4);
  const entry = (at, tag, type, count, value) => {
    tiff.writeUInt16LE(tag, at);
    tiff.writeUInt16LE(type, at + 2);
    tiff.writeUInt32LE(count, at + 4);
    if (typeof value === 'string') tiff.write(value, at + 8, 'latin1');
    else if (type === 3) tiff.writeUInt16LE(value, at + 8);
    else tiff.writeUInt32LE(value, at + 8);
  };
  tiff.writeUInt16LE(2, 8);
  entry(10, 0x0112, 3, 1, 6);
  entry(22, 0x8825, 4, 1, 38);
  tiff.writeUInt16LE(2, 38);
  entry(40, 0x0001, 2, 2, 'N\0');
  entry(52, 0x0002, 5, 3, 68);
  [41, 52, 0].forEach((value, i) => {
    tiff.writeUInt32LE(value, 68 + i * 8);
    tiff.writeUInt32LE(1, 72 + i * 8);
  });
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const marker = Buffer.alloc(4);
  marker.writeUInt16BE(0xffe1, 0);
  marker.writeUInt16BE(payload.length + 2, 2);
  const jpeg = readFileSync(file);
  writeFileSync(file, Buffer.concat([jpeg.subarray(0, 2), marker, payload, jpeg.subarray(2)]));
  return file;
}

/** The colour of one pixel of an image file, as ImageMagick names it ("srgb(254,0,0)"). */
export function pixel(file, x, y) {
  return execFileSync('identify', ['-format', `%[pixel:p{${x},${y}}]`, file], { encoding: 'utf8' }).trim();
}
