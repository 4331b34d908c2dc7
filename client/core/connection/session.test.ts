import { afterAll, expect, test, vi } from 'vitest';
import { auth, dataClient, initSupabase, sessionStorageKey } from './session';
import { supabase } from './supabase';

// The session client and the data client loaded later must act as one: one stored session, one
// token refresh, and every data request and live channel on the current token.
const KEY = 'sb_publishable_test';
const URL_BASE = 'http://127.0.0.1:54321';
const user = { id: '00000000-0000-4000-8000-000000000001', aud: 'authenticated', email: 'ana@example.org' };
const sessionJson = (token: string, expiresAt: number) =>
  JSON.stringify({
    access_token: token,
    refresh_token: `refresh-${token}`,
    token_type: 'bearer',
    expires_in: 3600,
    expires_at: expiresAt,
    user,
  });

const stored = new Map<string, string>();
const storageKey = sessionStorageKey(URL_BASE);
// Issued an hour ago and already expired, so the first use must refresh it.
stored.set(storageKey, sessionJson('old-token', Math.floor(Date.now() / 1000) - 60));

const requests: { path: string; authorization: string | null }[] = [];
vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
  const url = new URL(input instanceof Request ? input.url : String(input));
  const headers = new Headers(init?.headers);
  requests.push({ path: url.pathname + url.search, authorization: headers.get('Authorization') });
  if (url.pathname === '/auth/v1/token') {
    // Slow enough that the data requests below ask while the refresh is still under way.
    await new Promise((resolve) => setTimeout(resolve, 20));
    return new Response(sessionJson('new-token', Math.floor(Date.now() / 1000) + 3600), {
      headers: { 'content-type': 'application/json' },
    });
  }
  if (url.pathname === '/auth/v1/logout') return new Response(null, { status: 204 });
  return new Response('[]', { headers: { 'content-type': 'application/json' } });
});

initSupabase({
  url: URL_BASE,
  publishableKey: KEY,
  storage: {
    getItem: (key) => stored.get(key) ?? null,
    setItem: (key, value) => void stored.set(key, value),
    removeItem: (key) => void stored.delete(key),
  },
});

afterAll(async () => {
  await auth().stopAutoRefresh();
  vi.unstubAllGlobals();
});

const lastRest = () => requests.filter((r) => r.path.startsWith('/rest/v1/')).at(-1);

test('data requests and live channels use the one session, refreshed once, and the key after sign-out', async () => {
  const db = await dataClient();
  expect(db).toBe(supabase());

  await Promise.all([db.from('profiles').select('*'), db.from('memberships').select('*'), auth().getSession()]);
  expect(requests.filter((r) => r.path.startsWith('/auth/v1/token'))).toHaveLength(1);
  const rest = requests.filter((r) => r.path.startsWith('/rest/v1/'));
  expect(rest.map((r) => r.authorization)).toEqual(['Bearer new-token', 'Bearer new-token']);
  expect(JSON.parse(stored.get(storageKey)!).access_token).toBe('new-token');
  await vi.waitFor(() => expect(db.realtime.accessTokenValue).toBe('new-token'));

  await auth().signOut();
  expect(stored.has(storageKey)).toBe(false);
  await db.from('profiles').select('*');
  expect(lastRest()?.authorization).toBe(`Bearer ${KEY}`);
  await vi.waitFor(() => expect(db.realtime.accessTokenValue).toBe(KEY));
});
