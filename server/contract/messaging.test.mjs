// Messaging through the real client library: who receives changes on "messages:" and on the
// desktop channel, protected texts kept out of every event, sends racing each other, and bad input.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { clientWithToken, createUser, signToken, userToken } from './helpers.mjs';
import { eventually, sleep, subscribe } from './realtime-support.mjs';

const stamp = Date.now();
const service = clientWithToken(signToken({ role: 'service_role', exp: Math.floor(Date.now() / 1000) + 3600 }));
const person = (name) => {
  const id = createUser(`msg-${name}-${stamp}@example.test`);
  return { id, client: clientWithToken(userToken(id)) };
};
const cm = person('cm');
const parent = person('parent');
const coord = person('coord');
const clients = [cm.client, parent.client, coord.client];
after(async () => {
  for (const client of clients) await client.removeAllChannels();
});

async function must(promise) {
  const { data, error } = await promise;
  assert.equal(error, null, error?.message);
  return data;
}

let orgId;
let conversationId;
async function setUp() {
  if (conversationId) return;
  orgId = (await must(service.from('organizations').insert({ kind: 'school', name: 'Contract School' }).select().single())).id;
  await must(service.from('memberships').insert([
    { org_id: orgId, user_id: cm.id, role: 'case_manager' },
    { org_id: orgId, user_id: parent.id, role: 'guardian' },
    { org_id: orgId, user_id: coord.id, role: 'sped_coordinator' },
  ]));
  const student = await must(service.from('students').insert({ org_id: orgId, first_name: 'Maya', last_name: 'Ruiz' }).select().single());
  await must(service.from('student_team').insert({ student_id: student.id, user_id: cm.id, scope: 'full' }));
  await must(service.from('student_guardians').insert({ student_id: student.id, user_id: parent.id }));
  conversationId = await must(cm.client.rpc('start_conversation', {
    p_org: orgId, p_member_ids: [parent.id], p_student: student.id,
  }));
}

const send = (who, body, extra = {}) =>
  who.client.rpc('send_message', { p_conversation: conversationId, p_body: body, ...extra });

test('only members receive on "messages:", and a protected event carries no text', async () => {
  await setUp();
  const binding = { event: '*', schema: 'public', table: 'messages', filter: `conversation_id=eq.${conversationId}` };
  const forParent = await subscribe(parent.client, `messages:${conversationId}`, binding);
  const forCoord = await subscribe(coord.client, `messages:${conversationId}`, binding);
  await must(send(cm, 'Secret medical plan', { p_sensitivity: 'medical' }));
  await must(send(cm, 'Plain hello'));
  await eventually(() => forParent.received.length === 2, 'both messages for the member');
  await sleep(300);
  assert.equal(forCoord.received.length, 0);
  assert.ok(!JSON.stringify(forParent.received).includes('Secret'), 'no protected text in any event');
  const [protectedEvent] = forParent.received;
  assert.equal(protectedEvent.new.body, null);
  assert.equal(protectedEvent.new.sensitivity, 'medical');
});

test('in quiet time the desktop channel gets only the urgent message', async () => {
  await setUp();
  await must(cm.client.from('profiles').update({
    quiet_hours: { enabled: true, start: '00:00', end: '00:00', timeZone: 'UTC', quietDays: [0, 1, 2, 3, 4, 5, 6], autoReply: 'Away' },
  }).eq('id', cm.id));
  const desktop = await subscribe(cm.client, `desktop-notify:${orgId}`, {
    event: 'INSERT', schema: 'public', table: 'messages', filter: `org_id=eq.${orgId}`,
  });
  const conversation = await subscribe(cm.client, `messages:${conversationId}`, {
    event: 'INSERT', schema: 'public', table: 'messages', filter: `conversation_id=eq.${conversationId}`,
  });
  await must(send(parent, 'Not urgent'));
  await must(send(parent, 'Urgent one', { p_urgent: true }));
  // Two family messages, the auto-reply (once) on the conversation's channel.
  await eventually(() => conversation.received.length === 3, 'every insert on the conversation channel');
  await sleep(300);
  assert.deepEqual(desktop.received.map((e) => e.new.body), ['Urgent one']);
  await must(cm.client.from('profiles').update({ quiet_hours: null }).eq('id', cm.id));
});

test('among many desktop channels only readers get a message, and a member taken out gets nothing after', async () => {
  await setUp();
  const staff = Array.from({ length: 6 }, (_, i) => person(`staff${i}`));
  clients.push(...staff.map((s) => s.client));
  await must(service.from('memberships').insert(staff.map((s) => ({ org_id: orgId, user_id: s.id, role: 'service_provider' }))));
  const room = await must(cm.client.rpc('start_conversation', {
    p_org: orgId, p_member_ids: staff.map((s) => s.id), p_student: null, p_title: 'Staff room',
  }));
  // Everyone's desktop channel matches every message of the workspace; the coordinator and the
  // parent are in the workspace but not in this conversation.
  const everyone = [cm, ...staff, coord, parent];
  const desktops = await Promise.all(everyone.map((p) => subscribe(p.client, `desktop-notify:${orgId}:many`, {
    event: 'INSERT', schema: 'public', table: 'messages', filter: `org_id=eq.${orgId}`,
  })));
  const bodies = (i) => desktops[i].received.map((e) => e.new.body);
  const say = async (body) => must(cm.client.rpc('send_message', { p_conversation: room, p_body: body }));

  await say('Staff meeting at three');
  await eventually(() => [0, 1, 2, 3, 4, 5, 6].every((i) => bodies(i).length === 1), 'the message on every member\'s channel');
  // One member leaves the conversation, another's workspace membership is suspended.
  await must(service.from('conversation_members').delete().eq('conversation_id', room).eq('user_id', staff[1].id));
  await must(service.from('memberships').update({ status: 'suspended' }).eq('org_id', orgId).eq('user_id', staff[2].id));
  await say('Moved to four');
  await eventually(() => [0, 1, 4, 5, 6].every((i) => bodies(i).length === 2), 'the second message for those still in');
  await sleep(300);
  assert.deepEqual(bodies(2), ['Staff meeting at three'], 'nothing after leaving the conversation');
  assert.deepEqual(bodies(3), ['Staff meeting at three'], 'nothing after the membership was suspended');
  assert.deepEqual([bodies(7), bodies(8)], [[], []], 'nothing for workspace members outside the conversation');
});

test('concurrent sends land in a stable order, and five family messages at once get one auto-reply', async () => {
  await setUp();
  await must(cm.client.from('profiles').update({
    quiet_hours: { enabled: true, start: '00:00', end: '00:00', timeZone: 'UTC', quietDays: [0, 1, 2, 3, 4, 5, 6], autoReply: 'Later' },
  }).eq('id', cm.id));
  await must(service.from('messages').delete().eq('conversation_id', conversationId).eq('is_auto_reply', true));
  const rows = await Promise.all([
    send(cm, 'race one'),
    ...Array.from({ length: 5 }, (_, i) => send(parent, `burst ${i}`)),
  ]);
  for (const { error } of rows) assert.equal(error, null);
  const stored = await must(cm.client.from('messages').select('created_at, body, is_auto_reply')
    .eq('conversation_id', conversationId).order('created_at'));
  const times = stored.map((m) => m.created_at);
  assert.equal(new Set(times).size, times.length, 'no two messages share a time');
  assert.equal(stored.filter((m) => m.is_auto_reply).length, 1);
  await must(cm.client.from('profiles').update({ quiet_hours: null }).eq('id', cm.id));
});

test('an announced family message is translated for the staff, and its auto-reply for the family', { timeout: 60000 }, async () => {
  await setUp();
  await must(service.from('profiles').update({ preferred_language: 'es' }).eq('id', parent.id));
  await must(cm.client.from('profiles').update({
    quiet_hours: { enabled: true, start: '00:00', end: '00:00', timeZone: 'UTC', quietDays: [0, 1, 2, 3, 4, 5, 6],
                   autoReply: 'I am out of school until tomorrow morning.' },
  }).eq('id', cm.id));
  await must(service.from('messages').delete().eq('conversation_id', conversationId).eq('is_auto_reply', true));
  const sent = await must(send(parent, 'Mañana no hay escuela.'));
  assert.equal(sent.source_language, 'es');
  // Only the sender's fellow members may announce it; anyone else learns nothing.
  const outside = await coord.client.functions.invoke('on-content', { body: { messageId: sent.id } });
  assert.equal(outside.error?.context.status, 404);
  assert.deepEqual((await parent.client.functions.invoke('on-content', { body: { messageId: sent.id } })).data, { ok: true });

  const read = async () => must(service.from('messages').select('id, is_auto_reply, translations')
    .eq('conversation_id', conversationId).gte('created_at', sent.created_at).order('created_at'));
  let message;
  let reply;
  for (const until = Date.now() + 30000; Date.now() < until; await sleep(200)) {
    [message, reply] = await read();
    if (message?.translations?.en && reply?.translations?.es) break;
  }
  assert.equal(reply.is_auto_reply, true);
  assert.match(message.translations.en, /school|tomorrow/i);
  assert.match(reply.translations.es, /escuela|mañana/i);
  assert.deepEqual(Object.keys(reply.translations), ['es'], 'the auto-reply only into the family\'s language');
  await must(cm.client.from('profiles').update({ quiet_hours: null }).eq('id', cm.id));
  await must(service.from('profiles').update({ preferred_language: 'en' }).eq('id', parent.id));
});

test('bad input is refused in the protocol\'s shape and writes nothing', async () => {
  await setUp();
  const before = (await must(service.from('messages').select('id').eq('conversation_id', conversationId))).length;
  const cases = [
    [send(cm, 'x'.repeat(8001)), '22023'],
    [send(cm, '   '), '22023'],
    [send(cm, 'hi', { p_sensitivity: 'top-secret' }), '22023'],
    [cm.client.rpc('send_message', { p_conversation: 'not-a-uuid', p_body: 'hi' }), '22P02'],
    [coord.client.rpc('send_message', { p_conversation: conversationId, p_body: 'hi' }), '42501'],
    [cm.client.rpc('start_conversation', { p_org: orgId, p_member_ids: [parent.id], p_student: null }), '22023'],
  ];
  for (const [call, code] of cases) {
    const { data, error } = await call;
    assert.equal(data, null);
    assert.equal(error?.code, code, error?.message);
  }
  assert.equal((await must(service.from('messages').select('id').eq('conversation_id', conversationId))).length, before);
  // Text that looks like SQL or HTML is stored and returned as written.
  const verbatim = `<b>x</b>'); drop table public.messages; --`;
  assert.equal((await must(send(cm, verbatim))).body, verbatim);
});

test('the server\'s default auto-reply is the client\'s', async () => {
  const source = readFileSync(new URL('../../client/communication/messages/autoReply.ts', import.meta.url), 'utf8');
  const clientText = source.match(/=\s*\n?\s*"([^"]+)"/)[1];
  assert.equal(await must(parent.client.rpc('default_auto_reply')), clientText);
});
