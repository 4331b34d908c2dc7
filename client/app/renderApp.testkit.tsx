// Renders the whole client (providers, route table and guards) at an address, for route-level
// tests. The backend client is the real one, pointed at a closed port: a signed-out page never
// calls it, and a signed-in page reads its stored session and the answers seeded in the cache.
import { render } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { AppProviders } from '../core/AppProviders';
import { initSupabase } from '../core/connection/session';
import { createAppQueryClient } from '../core/identity/queryClient';
import type { Me } from '../core/identity/types';
import { meKey } from '../core/identity/useMe';
import { mfaStatusKey, type MfaStatus } from '../core/identity/useMfaStatus';
import { appRoutes } from './appRoutes';
// Loaded up front, as the page has them by the time anyone signs in, so that a test's own time is
// not spent importing the data client and the signed-in frame's modules the first time they load.
import '../core/connection/supabase';
import '../core/navigation/TabFrame';
import '../communication/frame';

export const TEST_USER_ID = '00000000-0000-4000-8000-000000000001';
const ACCESS_TOKEN = 'test-access-token';
export const stored = new Map<string, string>();

initSupabase({
  url: 'http://127.0.0.1:9',
  publishableKey: 'test',
  storage: {
    getItem: (key) => stored.get(key) ?? null,
    setItem: (key, value) => void stored.set(key, value),
    removeItem: (key) => void stored.delete(key),
  },
});

/** Stores a session as the client library keeps it, before the first render reads it. */
export function storeSession(userMetadata: Record<string, unknown> = {}): void {
  const expiresAt = Math.floor(Date.now() / 1000) + 3600;
  stored.set(
    'sb-127-auth-token',
    JSON.stringify({
      access_token: ACCESS_TOKEN,
      refresh_token: 'test-refresh-token',
      token_type: 'bearer',
      expires_in: 3600,
      expires_at: expiresAt,
      user: {
        id: TEST_USER_ID,
        aud: 'authenticated',
        email: 'ana@lincoln.k12.org',
        app_metadata: {},
        user_metadata: userMetadata,
        created_at: '2026-01-01T00:00:00Z',
      },
    }),
  );
}

export function setWindowWidth(width: number): void {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  window.dispatchEvent(new Event('resize'));
}

export function renderApp(path: string, seed?: { me: Me; mfa: MfaStatus }) {
  const queryClient = createAppQueryClient();
  if (seed) {
    queryClient.setQueryData(meKey(TEST_USER_ID), seed.me);
    queryClient.setQueryData(mfaStatusKey(TEST_USER_ID, ACCESS_TOKEN), seed.mfa);
  }
  const router = createMemoryRouter(appRoutes, { initialEntries: [path] });
  render(
    <AppProviders queryClient={queryClient}>
      <RouterProvider router={router} />
    </AppProviders>,
  );
  return { router, queryClient };
}

export function meWith(
  role: Me['role'],
  options: { requireMfa?: boolean; showIepTools?: boolean | null; orgName?: string } = {},
): Me {
  const active = role
    ? {
        org_id: 'org-1',
        user_id: TEST_USER_ID,
        role,
        school_id: null,
        status: 'active' as const,
        organizations: {
          id: 'org-1',
          name: options.orgName ?? 'Lincoln Elementary',
          kind: 'school' as const,
          time_zone: null,
          require_staff_mfa: options.requireMfa ?? false,
          email_domains: null,
          message_retention_days: 365,
          draft_retention_days: 365,
        },
      }
    : null;
  return {
    profile: {
      id: TEST_USER_ID,
      full_name: 'Ana Ruiz',
      preferred_language: 'en',
      show_iep_tools: options.showIepTools ?? null,
      quiet_hours: null,
    },
    memberships: active ? [active] : [],
    active,
    role,
    isStaff: !!role && role !== 'guardian',
  };
}

/** Screens load lazily; the first load of a screen's module in the test runner includes its transform. */
export const LAZY = { timeout: 10_000 };
