import { describe, expect, test } from 'vitest';
import { authRedirect } from './authRedirect';
import { friendlyError } from './friendlyError';
import { getPref, setPref } from './prefs';
import { APP_URL } from './settings';
import { auth, initSupabase } from './session';
import { supabase } from './supabase';

const GENERIC = 'Something went wrong. Please try again.';
const OFFLINE = 'You appear to be offline. Check your connection and try again.';
const NO_PERMISSION = 'You don’t have permission to do that.';
const long = (n: number) => 'x'.repeat(n);

describe('friendlyError', () => {
  test.each([
    ['no error', null, GENERIC],
    ['no error (undefined)', undefined, GENERIC],
    ['an object without a message', { status: 500 }, GENERIC],
    [
      'wrong password, any case',
      { message: 'invalid LOGIN credentials' },
      'That email and password don’t match. Please try again.',
    ],
    [
      'unconfirmed e-mail',
      { message: 'Email not confirmed' },
      'Please confirm your email first — check your inbox for a link.',
    ],
    [
      'existing account',
      { message: 'User already registered' },
      'An account with that email already exists. Try signing in.',
    ],
    ['browser offline, plain text', 'TypeError: Failed to fetch', OFFLINE],
    ['mobile offline', new Error('Network request failed'), OFFLINE],
    ['WebKit offline', new TypeError('Load failed'), OFFLINE],
    [
      'policy violation',
      { code: '42501', message: 'new row violates row-level security policy for table "posts"' },
      NO_PERMISSION,
    ],
    ['denied permission', { code: '42501', message: 'permission denied for table x' }, NO_PERMISSION],
    [
      'the server’s password rule, in the screens’ words',
      { code: 'weak_password', message: 'Password should be at least 12 characters and contain a letter and a digit.' },
      'At least 12 characters, with a letter and a number.',
    ],
    [
      'short own 42501 text',
      { code: '42501', message: 'Only the owner may edit this.' },
      'Only the owner may edit this.',
    ],
    ['long 42501 text', { code: '42501', message: long(140) }, NO_PERMISSION],
    ['raised exception, long', { code: 'P0001', message: long(300) }, long(300)],
    ['no data found, long', { code: 'P0002', message: long(200) }, long(200)],
    ['short other message', { message: 'Slot already taken' }, 'Slot already taken'],
    ['159 characters', { message: long(159) }, long(159)],
    ['160 characters', { message: long(160) }, GENERIC],
    ['200 characters, no code', { message: long(200) }, GENERIC],
  ])('%s', (_case, error, expected) => {
    expect(friendlyError(error)).toBe(expected);
  });

  test('the earlier rule wins when several match', () => {
    expect(friendlyError({ code: '42501', message: 'Failed to fetch policy' })).toBe(OFFLINE);
    expect(friendlyError({ code: 'P0001', message: 'Invalid login credentials' })).toBe(
      'That email and password don’t match. Please try again.',
    );
  });
});

describe('the backend client and preferences', () => {
  test('the client must be created before use, and only once; preferences share its store', async () => {
    expect(() => auth()).toThrow('initSupabase() must be called before using the API');
    expect(() => supabase()).toThrow('initSupabase() must be called before using the API');
    const stored = new Map<string, string>();
    let broken = false;
    const storage = {
      getItem: (key: string) => (broken ? Promise.reject(new Error('gone')) : Promise.resolve(stored.get(key) ?? null)),
      setItem: (key: string, value: string) =>
        broken ? Promise.reject(new Error('full')) : Promise.resolve(void stored.set(key, value)),
    };
    const first = initSupabase({ url: 'http://127.0.0.1:54321', publishableKey: 'key', storage });
    const second = initSupabase({ url: 'http://example.invalid', publishableKey: 'other' });
    expect(second).toBe(first);
    expect(auth()).toBe(first);

    await setPref('velmora.language', 'fr');
    expect(stored.get('velmora.language')).toBe('fr');
    expect(await getPref('velmora.language')).toBe('fr');
    expect(await getPref('velmora.missing')).toBeNull();

    // The client reads its session from the same store while it starts; let that finish first.
    await first.getSession();
    await new Promise((resolve) => setTimeout(resolve, 0));

    // A failing store reads as nothing and drops writes without a fuss.
    broken = true;
    expect(await getPref('velmora.language')).toBeNull();
    await expect(setPref('velmora.language', 'es')).resolves.toBeUndefined();

    // The client's session refresh timer reads the same store; stop it so it cannot outlive the
    // test and fail on the broken store later.
    await first.stopAutoRefresh();
    broken = false;
  });
});

describe('authRedirect', () => {
  test.each([
    ['http://localhost:8081', '/', 'http://localhost:8081/'],
    ['https://app.example.org', '/reset-password', 'https://app.example.org/reset-password'],
    ['velmora://localhost', '/reset-password', 'velmora://localhost/reset-password'],
    ['null', '/', `${APP_URL}/`],
  ])('from %s', (origin, path, expected) => {
    expect(authRedirect(path, origin)).toBe(expected);
  });
});
