// Staff invitations and account deletion through the real client library: per-address results
// and mail only for the invited, whole-request refusals that write nothing, racing invitations,
// pausing a member with an open channel, a deleted account's token getting nothing anywhere, and
// a deleted seller's stored files leaving the disk.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { anonClient, baseUrl, clientWithToken, createUser, dataDir, rawRequest, signToken, userToken } from './helpers.mjs';
import { eventually, sleep, subscribe } from './realtime-support.mjs';

const stamp = Date.now();
const service = clientWithToken(signToken({ role: 'service_role', exp: Math.floor(Date.now() / 1000) + 3600 }));
const password = 'correct horse battery 1';
const person = (name, domain = 'admin.example') => {
  const email = `${name}-${stamp}@${domain}`;
  const id = createUser(email, password);
  return { id, email, client: clientWithToken(userToken(id)) };
};
const boss = person('boss');
const second = person('second');
const teacher = person('teacher');
const paused = person('paused');
const clients = [boss.client, second.client, teacher.client, paused.client];
after(async () => {
  for (const client of clients) await client.removeAllChannels();
});

async function must(promise) {
  const { data, error } = await promise;
  assert.equal(error, null, error?.message);
  return data;
}

async function mailsTo(address) {
  const response = await fetch(`${baseUrl}/_mail?format=json`);
  return (await response.json()).filter((message) => message.to === address);
}

// The function's answer, whatever its status.
async function invoke(client, name, body) {
  const { data, error } = await client.functions.invoke(name, { body });
  if (!error) return { status: 200, body: data };
  return { status: error.context?.status ?? 0, body: await error.context?.json?.().catch(() => null) };
}

let orgId;
let schoolId;
async function setUp() {
  if (orgId) return;
  orgId = (await must(service.from('organizations').insert({ kind: 'district', name: 'Contract District', email_domains: ['admin.example'] }).select().single())).id;
  schoolId = (await must(service.from('schools').insert({ org_id: orgId, name: 'North', time_zone: 'America/Chicago' }).select().single())).id;
  await must(service.from('memberships').insert([
    { org_id: orgId, user_id: boss.id, role: 'district_admin', school_id: null, status: 'active' },
    { org_id: orgId, user_id: second.id, role: 'district_admin', school_id: null, status: 'active' },
    { org_id: orgId, user_id: teacher.id, role: 'gen_ed_teacher', school_id: schoolId, status: 'active' },
    { org_id: orgId, user_id: paused.id, role: 'case_manager', school_id: schoolId, status: 'suspended' },
  ]));
}

const liveInvites = async (email) =>
  (await must(service.from('invites').select('id').eq('org_id', orgId).eq('email', email).is('revoked_at', null))).length;

test('a mixed batch gives one result per address, and mail only to the invited', async () => {
  await setUp();
  const fresh = `new.${stamp}@admin.example`;
  const { status, body } = await invoke(boss.client, 'invite-staff', {
    orgId, role: 'para', schoolId,
    emails: [fresh.toUpperCase(), fresh, 'Jordan <jordan@admin.example>', `cr\r\nlf-${stamp}@admin.example`,
      `${'a'.repeat(300)}@admin.example`, `out-${stamp}@other.example`, `me-${stamp}@gmail.com`,
      teacher.email, paused.email.toUpperCase(), 'not-an-address'],
  });
  assert.equal(status, 200);
  assert.equal(body.ok, true);
  assert.deepEqual(body.results.map((r) => r.status), ['invited', 'invalid_email', 'invalid_email', 'invalid_email',
    'domain_not_allowed', 'domain_not_allowed', 'already_member', 'already_member', 'invalid_email']);
  const [invited] = body.results;
  assert.equal(invited.email, fresh);
  assert.match(invited.code, /^[A-Z0-9]{8}$/);
  assert.equal(invited.emailed, true);
  assert.ok(body.results.slice(1).every((r) => r.code === null && r.emailed === false));

  const [mail] = await mailsTo(fresh);
  assert.ok(mail, 'the invited address has mail');
  assert.ok(mail.link.endsWith(`/join?code=${invited.code}`), mail.link);
  assert.ok(!/[\r\n]/.test(mail.subject));
  for (const other of [teacher.email, paused.email, `out-${stamp}@other.example`]) {
    assert.equal((await mailsTo(other)).length, 0, `no mail to ${other}`);
  }
});

test('refusals are whole: nothing written, nothing mailed', async () => {
  await setUp();
  const many = (n, tag) => Array.from({ length: n }, (_, i) => `${tag}${i}-${stamp}@admin.example`);
  const before = (await must(service.from('invites').select('id').eq('org_id', orgId))).length;
  const cases = [
    [boss.client, { orgId, role: 'para', schoolId, emails: many(201, 'over') }, 400, 'more than 200'],
    [boss.client, { orgId, role: 'para', schoolId, emails: [] }, 400, 'no address'],
    [boss.client, { orgId, role: 'school_admin', schoolId: null, emails: many(1, 'sa') }, 400, 'school admin without school'],
    [teacher.client, { orgId, role: 'para', schoolId, emails: many(1, 't') }, 403, 'not an administrator'],
    [paused.client, { orgId, role: 'para', schoolId, emails: many(1, 'p') }, 403, 'a paused member'],
    [anonClient(), { orgId, role: 'para', schoolId, emails: many(1, 'anon') }, 401, 'signed out'],
  ];
  for (const [client, request, wanted, why] of cases) {
    const { status, body } = await invoke(client, 'invite-staff', request);
    assert.equal(status, wanted, why);
    assert.equal(body.ok, false, why);
    assert.ok(body.message, why);
  }
  assert.equal((await must(service.from('invites').select('id').eq('org_id', orgId))).length, before);
  assert.equal((await mailsTo(`over0-${stamp}@admin.example`)).length, 0);

  const { status, body } = await invoke(boss.client, 'invite-staff', { orgId, role: 'para', schoolId, emails: many(200, 'ok') });
  assert.equal(status, 200);
  assert.equal(body.results.filter((r) => r.status === 'invited').length, 200);
});

test('two administrators inviting the same address at once leave one live code', async () => {
  await setUp();
  const address = `race-${stamp}@admin.example`;
  const request = { orgId, role: 'para', schoolId, emails: [address] };
  const answers = await Promise.all([invoke(boss.client, 'invite-staff', request), invoke(second.client, 'invite-staff', request),
    invoke(boss.client, 'invite-staff', request)]);
  assert.ok(answers.every((a) => a.status === 200 && a.body.results[0].status === 'invited'));
  assert.equal(await liveInvites(address), 1);
});

test('a paused member reads nothing at once, and their open channel gets no further change', async () => {
  await setUp();
  const member = person('member');
  clients.push(member.client);
  const membership = await must(service.from('memberships').insert({ org_id: orgId, user_id: member.id, role: 'case_manager', school_id: schoolId }).select().single());
  const channel = await subscribe(member.client, `schools:${orgId}`, { event: '*', schema: 'public', table: 'schools', filter: `org_id=eq.${orgId}` });
  await must(service.from('schools').insert({ org_id: orgId, name: `Before ${stamp}` }));
  await eventually(() => channel.received.length === 1, 'the change before the pause');

  await must(boss.client.rpc('update_staff_membership', { p_membership: membership.id, p_role: 'case_manager', p_school: schoolId, p_status: 'suspended' }));
  assert.deepEqual(await must(member.client.from('schools').select('id').eq('org_id', orgId)), []);
  const write = await member.client.rpc('create_class', { p_org: orgId, p_name: 'Nope', p_school_year: '2026-2027' });
  assert.ok(write.error, 'a write is refused');
  await must(service.from('schools').insert({ org_id: orgId, name: `After ${stamp}` }));
  await sleep(800);
  assert.equal(channel.received.length, 1, 'no change after the pause');

  await must(boss.client.rpc('update_staff_membership', { p_membership: membership.id, p_role: 'case_manager', p_school: schoolId, p_status: 'active' }));
  assert.ok((await must(member.client.from('schools').select('id').eq('org_id', orgId))).length >= 3, 'restored');
});

test('account deletion: refusals change nothing; afterwards the old token gets nothing anywhere', async () => {
  await setUp();
  const refusals = [
    [boss.client, { confirm: 'delete' }, 400, 'lower case'],
    [boss.client, {}, 400, 'no confirmation'],
    [anonClient(), { confirm: 'DELETE' }, 401, 'signed out'],
    [clientWithToken(userToken(teacher.id)), { confirm: 'DELETE' }, 403, 'a token whose session does not exist'],
  ];
  for (const [client, body, wanted, why] of refusals) {
    const answer = await invoke(client, 'delete-account', body);
    assert.equal(answer.status, wanted, why);
    assert.equal(answer.body.ok, false, why);
  }

  // The last district administrator of a workspace with others in it stays.
  const lone = person('lone');
  const loneOrg = (await must(service.from('organizations').insert({ kind: 'school', name: 'Lone School' }).select().single())).id;
  await must(service.from('memberships').insert([
    { org_id: loneOrg, user_id: lone.id, role: 'district_admin' },
    { org_id: loneOrg, user_id: paused.id, role: 'para' },
  ]));
  const loneSession = anonClient();
  await must(loneSession.auth.signInWithPassword({ email: lone.email, password }));
  const stuck = await invoke(loneSession, 'delete-account', { confirm: 'DELETE' });
  assert.equal(stuck.status, 409);
  assert.match(stuck.body.message, /Lone School/);
  assert.equal((await must(service.from('profiles').select('id').eq('id', lone.id))).length, 1);

  // A classroom teacher, signed in for real, deletes their account.
  const leaver = person('leaver');
  const session = anonClient();
  const signedIn = await must(session.auth.signInWithPassword({ email: leaver.email, password }));
  const token = signedIn.session.access_token;
  const classroom = await must(session.rpc('create_workspace', { p_name: 'Leaver Room', p_time_zone: 'UTC' }));
  const done = await invoke(session, 'delete-account', { confirm: 'DELETE' });
  assert.deepEqual(done, { status: 200, body: { ok: true } });

  assert.equal((await must(service.from('organizations').select('id').eq('id', classroom))).length, 0, 'the classroom is gone');
  for (const table of ['profiles', 'memberships']) {
    const column = table === 'profiles' ? 'id' : 'user_id';
    assert.equal((await must(service.from(table).select(column).eq(column, leaver.id))).length, 0, table);
  }
  const user = await rawRequest('/auth/v1/user', { headers: { authorization: `Bearer ${token}` } });
  assert.notEqual(user.status, 200, 'GET /user');
  const old = clientWithToken(token);
  assert.deepEqual((await old.from('profiles').select('id')).data ?? [], [], 'REST reads nothing');
  assert.ok((await old.rpc('export_my_data')).error, 'the export is refused');
  assert.notEqual((await invoke(old, 'invite-staff', { orgId, role: 'para', schoolId, emails: ['x@admin.example'] })).status, 200);
  const again = await anonClient().auth.signInWithPassword({ email: leaver.email, password });
  assert.ok(again.error, 'signing in fails');
});

test("a seller's account deletion takes their covers and files off the disk, and leaves other sellers' files", async () => {
  const storedFiles = () => new Set(readdirSync(join(dataDir, 'storage', 'objects')));
  const description = 'A description long enough for the listing checks of the marketplace.';
  const seller = person('seller');
  const keeper = person('keeper');
  const session = anonClient();
  await must(session.auth.signInWithPassword({ email: seller.email, password }));
  await must(service.from('seller_accounts').insert([
    { user_id: seller.id, display_name: 'Leaving Seller' },
    { user_id: keeper.id, display_name: 'Staying Seller' },
  ]));
  const listingOf = async (owner) =>
    (await must(service.from('listings').insert({ seller_id: owner.id, title: 'Fraction pack', description }).select('id').single())).id;
  const upload = async (client, bucket, path, type) => {
    const before = storedFiles();
    await must(client.storage.from(bucket).upload(path, new Blob([`bytes of ${path}`], { type })));
    const added = [...storedFiles()].filter((key) => !before.has(key));
    assert.equal(added.length, 1, `one stored file for ${path}`);
    return added[0];
  };

  const leaving = await listingOf(seller);
  const staying = await listingOf(keeper);
  const leavingFiles = [
    await upload(session, 'marketplace-files', `${seller.id}/${leaving}/goals.pdf`, 'application/pdf'),
    await upload(session, 'marketplace-files', `${seller.id}/${leaving}/sample.pdf`, 'application/pdf'),
    await upload(session, 'marketplace-covers', `${seller.id}/${leaving}/cover.png`, 'image/png'),
  ];
  // A cover replaced in place leaves only its newest bytes behind, and those go too.
  const replaced = await upload(session, 'marketplace-covers', `${seller.id}/${leaving}/cover-2.png`, 'image/png');
  await must(session.storage.from('marketplace-covers').update(`${seller.id}/${leaving}/cover-2.png`, new Blob(['newer'], { type: 'image/png' })));
  assert.ok(!storedFiles().has(replaced), 'the replaced bytes are gone at once');
  const stayingFile = await upload(keeper.client, 'marketplace-files', `${keeper.id}/${staying}/kept.pdf`, 'application/pdf');
  const beforeDeletion = storedFiles();

  const done = await invoke(session, 'delete-account', { confirm: 'DELETE' });
  assert.deepEqual(done, { status: 200, body: { ok: true } });

  const after = storedFiles();
  for (const key of leavingFiles) assert.ok(!after.has(key), `the seller's file ${key} is gone`);
  assert.equal(beforeDeletion.size - after.size, 4, "the seller's four stored files, the replacement's bytes included, and nothing else");
  assert.ok(after.has(stayingFile), "another seller's file stays");
  const kept = await keeper.client.storage.from('marketplace-files').download(`${keeper.id}/${staying}/kept.pdf`);
  assert.equal(kept.error, null);
  assert.equal(await kept.data.text(), `bytes of ${keeper.id}/${staying}/kept.pdf`);
  assert.equal((await must(service.from('listings').select('id').eq('id', leaving))).length, 0, 'the listing is gone');
});
