// Stored files keep nothing nobody owns: a classroom's class-update photos go with the classroom
// when its teacher deletes their account (rows and files), a classroom moved into a school first
// keeps every photo for the same families, and the orphaned-files job removes a file no row names
// once it is older than the grace period, leaves younger ones and every file while no row names
// any, and reports a row whose file is missing once without touching the row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, utimesSync, writeFileSync } from 'node:fs';
import { randomUUID } from 'node:crypto';
import { join } from 'node:path';
import { anonClient, clientWithToken, createUser, dataDir, signToken, userToken } from './helpers.mjs';
import { ownServer } from './own-server.mjs';

const stamp = Date.now();
const password = 'correct horse battery 1';
const service = clientWithToken(signToken({ role: 'service_role', exp: Math.floor(Date.now() / 1000) + 3600 }));
// The smallest file the photo bucket takes: a JPEG header up to the start of its scan.
const photo = (n) => new Blob([Uint8Array.from([0xff, 0xd8, 0xff, 0xda, 0x00, 0x02, n, 0xff, 0xd9])], { type: 'image/jpeg' });

function sqlOn(folder) {
  const port = readFileSync(join(folder, 'db', 'pgdata', 'velmora-runtime.conf'), 'utf8').match(/^port = (\d+)/m)[1];
  const conninfo = `host=${join(folder, 'db', 'socket')} port=${port} user=postgres dbname=postgres`;
  return (query) => execFileSync('psql', ['-XAtq', '-v', 'ON_ERROR_STOP=1', '-d', conninfo, '-c', query], { encoding: 'utf8' }).trim();
}

async function must(promise) {
  const { data, error } = await promise;
  assert.equal(error, null, error?.message);
  return data;
}

// A teacher's own classroom with one class, a student with photo consent, the student's family,
// and a class update with two photos the family reads.
async function classroomWithPhotos(name) {
  const teacherEmail = `${name}-teacher-${stamp}@photos.example`;
  createUser(teacherEmail, password);
  const teacher = anonClient();
  await must(teacher.auth.signInWithPassword({ email: teacherEmail, password }));
  const orgId = await must(teacher.rpc('create_workspace', { p_name: `${name} room`, p_time_zone: 'UTC' }));
  const classId = await must(teacher.rpc('create_class', { p_org: orgId, p_name: 'Room 1', p_school_year: '2026-2027' }));
  const studentId = await must(teacher.rpc('add_student', {
    p_org: orgId, p_first_name: 'Ana', p_last_name: 'Lind', p_class: classId, p_media_consent: 'granted',
  }));
  const [{ code }] = await must(teacher.rpc('create_invite', { p_org: orgId, p_role: 'guardian', p_student: studentId }));
  const familyId = createUser(`${name}-family-${stamp}@photos.example`, password);
  const family = clientWithToken(userToken(familyId));
  await must(family.rpc('accept_invite', { p_code: code }));

  const paths = [];
  for (const n of [1, 2]) {
    const path = `${orgId}/${classId}/${randomUUID()}.jpg`;
    await must(teacher.storage.from('post-media').upload(path, photo(n), { contentType: 'image/jpeg' }));
    paths.push(path);
  }
  await must(teacher.rpc('create_post', {
    p_class: classId, p_kind: 'update', p_body: 'Our garden', p_audience: 'class', p_tagged: [studentId],
    p_media: paths.map((path) => ({ path, mime: 'image/jpeg', width: 1, height: 1 })),
  }));
  return { teacher, family, orgId, paths };
}

const sql = sqlOn(dataDir);
const rowsOf = (paths) =>
  sql(`select file_key from storage.objects where bucket_id = 'post-media'
       and name in (${paths.map((path) => `'${path}'`).join(', ')}) order by name`).split('\n').filter(Boolean);
const storedFile = (key) => existsSync(join(dataDir, 'storage', 'objects', key));

async function readsEveryPhoto(family, paths) {
  for (const [index, path] of paths.entries()) {
    const bytes = new Uint8Array(await (await must(family.storage.from('post-media').download(path))).arrayBuffer());
    assert.equal(bytes[6], index + 1, `the family reads photo ${index + 1}`);
  }
}

test("a classroom deleted with its teacher's account leaves no photo row and no photo file", async () => {
  const { teacher, family, paths } = await classroomWithPhotos('leaving');
  await readsEveryPhoto(family, paths);
  const keys = rowsOf(paths);
  assert.equal(keys.length, 2);
  assert.ok(keys.every(storedFile));

  const { error } = await teacher.functions.invoke('delete-account', { body: { confirm: 'DELETE' } });
  assert.equal(error, null);
  assert.deepEqual(rowsOf(paths), [], 'no object row is left');
  assert.deepEqual(keys.filter(storedFile), [], 'no file is left');
});

test('a classroom moved into a school first keeps every photo for the same families, also after its teacher leaves the school', async () => {
  const { teacher, family, orgId, paths } = await classroomWithPhotos('moving');
  const { data: { user } } = await teacher.auth.getUser();
  const school = await must(service.from('organizations').insert({ kind: 'school', name: `Photo School ${stamp}` }).select('id').single());
  await must(service.from('memberships').insert({ org_id: school.id, user_id: user.id, role: 'case_manager', status: 'active' }));
  const keys = rowsOf(paths);

  await must(teacher.rpc('move_personal_workspace', { p_personal_org: orgId, p_target_org: school.id }));
  assert.equal((await must(service.from('organizations').select('id').eq('id', orgId))).length, 0, 'the old classroom is gone');
  await readsEveryPhoto(family, paths);
  assert.deepEqual(rowsOf(paths), keys, 'the same rows name the same files');

  const { error } = await teacher.functions.invoke('delete-account', { body: { confirm: 'DELETE' } });
  assert.equal(error, null);
  await readsEveryPhoto(family, paths);
  assert.ok(keys.every(storedFile));
});

test('the orphaned-files job removes a file no row names once it is older than the grace period, and reports a missing file once', async () => {
  const server = await ownServer({
    name: 'orphans',
    env: { VELMORA_JOB_REMOVE_ORPHANED_FILES_INTERVAL: '1', VELMORA_JOB_REMOVE_ORPHANED_FILES_GRACE: '3600' },
  });
  await server.start();
  const objects = join(server.dataDir, 'storage', 'objects');
  const hoursAgo = (hours) => new Date(Date.now() - hours * 3600_000);
  const plant = (key, writtenAt) => {
    writeFileSync(join(objects, key), 'bytes');
    utimesSync(join(objects, key), writtenAt, writtenAt);
  };
  const until = async (predicate, what) => {
    const deadline = Date.now() + 20_000;
    while (!predicate() && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 200));
    assert.ok(predicate(), what);
  };
  const [orphan, fresh, named, missing] = ['a', 'b', 'c', 'd'].map((digit) => digit.repeat(32));

  // While no row names any older file, the folder looks like another database's: nothing goes.
  plant(orphan, hoursAgo(2));
  await until(() => /no object row names any of the 1 older stored files/.test(server.log()), 'the job to say why it removes nothing');
  assert.ok(existsSync(join(objects, orphan)));

  plant(fresh, hoursAgo(0.5));
  plant(named, hoursAgo(2));
  server.sql(`insert into storage.objects (bucket_id, name, file_key, created_at, updated_at) values
    ('post-media', 'kept/named.jpg', '${named}', now() - interval '2 hours', now() - interval '2 hours'),
    ('post-media', 'kept/missing.jpg', '${missing}', now() - interval '2 hours', now() - interval '2 hours')`);
  const missingId = server.sql(`select id from storage.objects where file_key = '${missing}'`);
  await until(() => !existsSync(join(objects, orphan)), 'the file no row names, older than the grace period, to go');
  // A few more runs, each of which would report the missing file again if it did not remember.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.ok(existsSync(join(objects, fresh)), 'a younger file stays: its upload may still be under way');
  assert.ok(existsSync(join(objects, named)), 'a file a row names stays');
  const reports = server.log().split('\n').filter((line) => line.includes(`stored object ${missingId} `));
  assert.equal(reports.length, 1, 'the row without its file is reported once');
  assert.match(reports[0], /in bucket post-media has no file d{32}; its row is kept/);
  assert.equal(server.sql(`select count(*) from storage.objects where file_key = '${missing}'`), '1', 'the row stays');
  assert.equal(await server.stop(), 0);
});
