// The server-function host through the real client library, with the test build's function.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { anonClient, clientWithToken, createUser, userToken } from './helpers.mjs';

const userId = createUser(`fn-${Date.now()}@example.test`);
const signedIn = clientWithToken(userToken(userId));

test('a function acts as its verified caller in the database', async () => {
  const mine = await signedIn.functions.invoke('test-whoami', { body: { hello: 'there' } });
  assert.equal(mine.error, null);
  assert.deepEqual(mine.data, { ok: true, role: 'authenticated', uid: userId, signed_in: true, echo: { hello: 'there' } });

  const anonymous = await anonClient().functions.invoke('test-whoami', { body: {} });
  assert.deepEqual(anonymous.data, { ok: true, role: 'anon', uid: null, signed_in: false, echo: {} });
});

test('refusals, failures, unknown names and forged tokens answer JSON with a message', async () => {
  const cases = [
    [signedIn, 'test-whoami', { refuse: 'Not for you' }, 422, 'Not for you'],
    [signedIn, 'test-whoami', { crash: true }, 500, 'The function failed. Please try again.'],
    [signedIn, 'no-such-function', {}, 404, 'Function not found'],
    [clientWithToken('forged.token.value'), 'test-whoami', {}, 401, null],
  ];
  for (const [client, name, body, status, message] of cases) {
    const { data, error } = await client.functions.invoke(name, { body });
    assert.equal(data, null);
    assert.equal(error.context.status, status, name);
    const answer = await error.context.json();
    assert.equal(answer.ok, false);
    if (message) assert.equal(answer.message, message);
    else assert.equal(typeof answer.message, 'string');
  }
});

test('every function for signed-in callers answers a signed-out one 401 before reading its body', async () => {
  const functions = ['delete-account', 'ai-assist', 'invite-staff', 'on-content', 'marketplace'];
  const bodies = [{}, { confirm: 'DELETE' }, 'not json'];
  for (const name of functions) {
    for (const body of bodies) {
      const { data, error } = await anonClient().functions.invoke(name, {
        body,
        headers: { 'Content-Type': 'application/json' },
      });
      const label = `${name} ${JSON.stringify(body)}`;
      assert.equal(data, null, label);
      assert.equal(error.context.status, 401, label);
      assert.deepEqual(await error.context.json(), { ok: false, message: 'Sign in to continue.' }, label);
    }
  }
});
