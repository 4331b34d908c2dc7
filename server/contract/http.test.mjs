// What the HTTP layer promises every caller: CORS, the web client and the public pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { baseUrl } from './helpers.mjs';

test('preflights allow the client library headers and answers expose Content-Range', async () => {
  const preflight = await fetch(`${baseUrl}/rest/v1/ct_posts`, {
    method: 'OPTIONS',
    headers: { origin: 'velmora://app', 'access-control-request-method': 'PATCH' },
  });
  assert.ok(preflight.status === 204 || preflight.status === 200);
  assert.equal(preflight.headers.get('access-control-allow-origin'), '*');
  for (const header of ['apikey', 'authorization', 'prefer', 'accept-profile', 'content-profile', 'x-client-info']) {
    assert.match(preflight.headers.get('access-control-allow-headers'), new RegExp(`\\b${header}\\b`));
  }
  assert.match(preflight.headers.get('access-control-allow-methods'), /PATCH/);

  const answer = await fetch(`${baseUrl}/rest/v1/ct_posts?select=id`);
  assert.match(answer.headers.get('access-control-expose-headers'), /Content-Range/);
});

test('the public pages and the web client are served at the server origin', async () => {
  for (const page of ['/privacy', '/terms', '/contact', '/district-terms', '/download']) {
    const response = await fetch(`${baseUrl}${page}`);
    assert.equal(response.status, 200, page);
    assert.match(response.headers.get('content-type'), /text\/html/);
  }
  const entry = await (await fetch(`${baseUrl}/`)).text();
  const clientRoute = await fetch(`${baseUrl}/confirm?next=%2Fauth%2Fv1%2Fverify`);
  assert.equal(clientRoute.status, 200);
  assert.equal(await clientRoute.text(), entry);

  const traversal = await fetch(`${baseUrl}/..%2F..%2Fetc%2Fpasswd`);
  assert.doesNotMatch(await traversal.text(), /root:[^:]*:0:0:/);
});
