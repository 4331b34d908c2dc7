// Malformed and hostile requests: each answers the right 4xx in the protocol's error shape,
// never a 5xx, and nothing is changed by them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rawRequest, signToken, jwtSecret, userToken } from './helpers.mjs';

function assertError(result, status, code, label) {
  assert.equal(result.status, status, `${label}: ${JSON.stringify(result.body)}`);
  assert.equal(result.body.code, code, label);
  for (const key of ['code', 'details', 'hint', 'message']) assert.ok(key in result.body, `${label}: ${key}`);
}

test('malformed query strings', async () => {
  const cases = [
    'select=id,(title',
    'select=id,title)',
    'select=author:',
    'select=ct_people!(full_name)',
    'select=id,,title',
    'select="unterminated',
    'id=eq',
    'id=unknownop.1',
    'id=in.1,2',
    'id=in.(1,2',
    'due_at=is.maybe',
    'order=id.sideways',
    'limit=-1',
    'limit=ten',
    'or=status.eq.open',
    'or=(status.eq.open,title)',
    'title=eq.%zz',
    'title=like(some).{a}',
  ];
  for (const query of cases) {
    assertError(await rawRequest(`/rest/v1/ct_posts?${query}`), 400, 'PGRST100', query);
  }
});

test('unknown tables, columns, relationships and functions', async () => {
  assertError(await rawRequest('/rest/v1/ct_nothing'), 404, 'PGRST205', 'table');
  assertError(await rawRequest('/rest/v1/ct_posts?select=nope'), 400, '42703', 'column');
  assertError(await rawRequest('/rest/v1/ct_posts?nope=eq.1'), 400, '42703', 'filter column');
  assertError(await rawRequest('/rest/v1/ct_posts?order=nope'), 400, '42703', 'order column');
  assertError(await rawRequest('/rest/v1/ct_posts?select=id,ct_students(name)'), 400, 'PGRST200', 'relationship');
  assertError(await rawRequest('/rest/v1/ct_posts?select=id,ct_people(full_name)'), 300, 'PGRST201', 'ambiguous');
  assertError(await rawRequest('/rest/v1/ct_posts?select=id&ct_people.full_name=eq.x'), 400, 'PGRST108', 'scope');
  assertError(await rawRequest('/rest/v1/rpc/ct_nothing', { method: 'POST', body: '{}' }), 404, 'PGRST202', 'function');
  assertError(
    await rawRequest('/rest/v1/ct_posts', { method: 'POST', body: '{"nope":1}', headers: { 'content-type': 'application/json' } }),
    400,
    'PGRST204',
    'insert column',
  );
  assertError(await rawRequest('/rest/v1/ct_posts', { method: 'POST', body: '{oops' }), 400, 'PGRST102', 'body');
  assertError(await rawRequest('/rest/v1/ct_posts', { headers: { 'accept-profile': 'auth' } }), 406, 'PGRST106', 'schema');
});

test('injection attempts in every position change nothing', async () => {
  const attacks = [
    ['column', 'select=id,title;drop table ct_posts'],
    ['quoted column', 'select="title"";drop table ct_posts;--"'],
    ['alias', 'select=x"y:title'],
    ['hint', 'select=id,ct_people!"x;drop"(full_name)'],
    ['operator', 'id=eq;drop.1'],
    ['order', 'order=id;drop table ct_posts'],
    ['cast', 'select=title::text;drop table ct_posts'],
    ['json path', "select=meta->>'a';drop"],
    ['fts config', 'search=fts(english);drop).x'],
  ];
  for (const [label, query] of attacks) {
    const result = await rawRequest(`/rest/v1/ct_posts?${encodeURI(query)}`);
    assert.ok(result.status >= 400 && result.status < 500, `${label}: ${result.status} ${JSON.stringify(result.body)}`);
  }
  const values = ["1' or '1'='1", '1); drop table ct_posts; --', '(1,2)'];
  for (const value of values) {
    const result = await rawRequest(`/rest/v1/ct_posts?title=eq.${encodeURIComponent(value)}`);
    assert.equal(result.status, 200, value);
    assert.deepEqual(result.body, []);
  }
  const inList = await rawRequest(`/rest/v1/ct_posts?select=id&id=in.(${encodeURIComponent("1,2) or (true")})`);
  assert.ok(inList.status === 400, JSON.stringify(inList.body));
  const still = await rawRequest('/rest/v1/ct_posts?select=id&id=lte.4');
  assert.equal(still.body.length, 4);
});

test('invalid, expired, forged and role-escalating tokens are refused', async () => {
  const now = Math.floor(Date.now() / 1000);
  const sub = '00000000-0000-0000-0000-000000000001';
  const tokens = {
    garbage: 'not-a-token',
    expired: userToken(sub, { exp: now - 60 }),
    forged: signToken({ sub, role: 'authenticated', exp: now + 600 }, 'some other secret'),
    'alg none': `${Buffer.from('{"alg":"none"}').toString('base64url')}.${Buffer.from(
      JSON.stringify({ sub, role: 'service_role', exp: now + 600 }),
    ).toString('base64url')}.`,
    'superuser role': signToken({ sub, role: 'postgres', exp: now + 600 }, jwtSecret()),
  };
  for (const [label, token] of Object.entries(tokens)) {
    const result = await rawRequest('/rest/v1/ct_posts?select=id', { headers: { authorization: `Bearer ${token}` } });
    assertError(result, 401, 'PGRST301', label);
  }
});

test('an oversized body is refused with 413', async () => {
  const body = JSON.stringify({ title: 'x'.repeat(9 * 1024 * 1024) });
  const response = await fetch(`${process.env.VELMORA_TEST_URL}/rest/v1/ct_posts`, {
    method: 'POST',
    body,
    headers: { 'content-type': 'application/json' },
  }).catch((error) => ({ status: 'connection closed', error }));
  assert.equal(response.status, 413);
});
