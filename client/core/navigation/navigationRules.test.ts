import { describe, expect, test } from 'vitest';
import type { Me } from '../identity/types';
import { entryPath, groupAllows, isPublicPath, startState, type GuardGroup, type StartInputs } from './startState';
import { badgeText, floatingAction, tabButtons, tabName, tabsFor } from './tabs';

function me(role: Me['role'], requireMfa = false): Me {
  return {
    profile: { id: 'u1', full_name: 'Ana Ruiz', preferred_language: null, show_iep_tools: null, quiet_hours: null },
    memberships: [],
    active: role
      ? {
          org_id: 'o1',
          user_id: 'u1',
          role,
          school_id: null,
          status: 'active',
          organizations: { id: 'o1', name: 'Lincoln', kind: 'school', require_staff_mfa: requireMfa } as never,
        }
      : null,
    role,
    isStaff: !!role && role !== 'guardian',
  };
}

const settled: StartInputs = {
  sessionLoading: false,
  signedIn: true,
  me: me('case_manager'),
  meLoadingFirstTime: false,
  mfa: { currentLevel: 'aal1', nextLevel: 'aal1' },
  mfaLoadingFirstTime: false,
};
const aal1Enrolled = { currentLevel: 'aal1', nextLevel: 'aal2' };
const aal2 = { currentLevel: 'aal2', nextLevel: 'aal2' };

describe('start-up state and guard groups', () => {
  // Columns: always, signed-out, onboarding, app, join; then the entry screen.
  test.each<[string, Partial<StartInputs>, [boolean, boolean, boolean, boolean, boolean], string]>([
    ['signed out', { signedIn: false, me: undefined, mfa: undefined }, [true, true, false, false, true], '/'],
    ['signed in without a workspace', { me: me(null) }, [true, false, true, false, false], '/onboarding'],
    ['the me record failed to load', { me: undefined }, [true, false, true, false, false], '/onboarding'],
    ['inside, no two-step anywhere', {}, [true, false, false, true, true], '/'],
    [
      'staff, workspace requires two-step, password only',
      { me: me('case_manager', true) },
      [true, false, true, false, false],
      '/onboarding',
    ],
    [
      'staff, workspace requires two-step, verified',
      { me: me('case_manager', true), mfa: aal2 },
      [true, false, false, true, true],
      '/',
    ],
    [
      'staff, requirement, assurance unreadable',
      { me: me('case_manager', true), mfa: undefined },
      [true, false, true, false, false],
      '/onboarding',
    ],
    [
      'a guardian in a workspace that requires it for staff',
      { me: me('guardian', true) },
      [true, false, false, true, true],
      '/',
    ],
    [
      'a factor enrolled without a requirement, not yet verified',
      { mfa: aal1Enrolled },
      [true, false, true, false, false],
      '/onboarding',
    ],
    ['a factor enrolled and verified', { mfa: aal2 }, [true, false, false, true, true], '/'],
  ])('%s', (_case, change, allowed, entry) => {
    const state = startState({ ...settled, ...change });
    const groups: GuardGroup[] = ['always', 'signed-out', 'onboarding', 'app', 'join'];
    expect(groups.map((group) => groupAllows(group, state))).toEqual(allowed);
    expect(entryPath(state)).toBe(entry);
  });

  test.each<[string, Partial<StartInputs>, boolean]>([
    ['the session is still being read', { sessionLoading: true, signedIn: false }, false],
    ['signed out once the session is known', { signedIn: false, me: undefined, mfa: undefined }, true],
    ['the me record loads for the first time', { me: undefined, meLoadingFirstTime: true }, false],
    ['the assurance level loads for the first time', { mfa: undefined, mfaLoadingFirstTime: true }, false],
    ['both known', {}, true],
  ])('ready: %s', (_case, change, ready) => {
    const state = startState({ ...settled, ...change });
    expect(state.ready).toBe(ready);
    if (!ready) expect(state.inside).toBe(false);
  });

  test.each([
    ['/', true],
    ['/sign-in', true],
    ['/join', true],
    ['/confirm/', true],
    ['/reset-password', true],
    ['/student/42', false],
    ['/messages', false],
    ['/sign-in-help', false],
  ])('%s public: %s', (path, expected) => {
    expect(isPublicPath(path)).toBe(expected);
  });
});

describe('tab lists', () => {
  const names = (role: string, showIepTools: boolean | null = null, wide = true) =>
    tabButtons(tabsFor({ role, showIepTools }), wide).map((t) => t.shortLabel ?? t.label);

  test.each<[string, boolean | null, boolean, string[]]>([
    ['guardian', null, true, ['Home', 'Messages', 'Sign-ups', 'Resources', 'More']],
    ['district_admin', null, true, ['Home', 'Staff', 'Schools', 'More']],
    ['school_admin', null, true, ['Home', 'Staff', 'More']],
    ['gen_ed_teacher', null, true, ['Home', 'Messages', 'Students', 'Sign-ups', 'Market', 'More']],
    ['case_manager', null, true, ['Home', 'Messages', 'Students', 'Sign-ups', 'IEP', 'Market', 'More']],
    ['case_manager', false, true, ['Home', 'Messages', 'Students', 'Sign-ups', 'Market', 'More']],
    // Seven tabs do not fit a narrow bar: the market's button is hidden.
    ['case_manager', true, false, ['Home', 'Messages', 'Students', 'Sign-ups', 'IEP', 'More']],
    ['para', null, false, ['Home', 'Messages', 'Students', 'Sign-ups', 'Market', 'More']],
  ])('%s (IEP tools %s, wide %s)', (role, showIepTools, wide, expected) => {
    expect(names(role, showIepTools, wide)).toEqual(expected);
  });

  test.each([
    [0, null],
    [1, '1'],
    [9, '9'],
    [12, '9+'],
  ])('badge for %i unread', (count, expected) => {
    expect(badgeText(count)).toBe(expected);
  });

  test.each([
    ['Home', 'Home', 0, 'Home'],
    ['IEP Assistant', 'IEP', 0, 'IEP Assistant'],
    ['Marketplace', 'Market', 0, 'Market (Marketplace)'],
    ['Messages', 'Messages', 12, 'Messages, 12 unread'],
  ])('the %s tab, showing %s with %i unread, is called %s', (label, shown, count, expected) => {
    expect(tabName(label, shown, count, 'Unread')).toBe(expected);
  });

  test.each<[string, boolean, string, string | null]>([
    ['case_manager', false, '/', '/post/new'],
    ['case_manager', false, '/messages', '/conversation/new'],
    ['case_manager', false, '/students', null],
    ['case_manager', true, '/students', '/post/new'],
    ['guardian', true, '/more', '/conversation/new'],
    ['guardian', false, '/', null],
    ['para', false, '/messages', '/conversation/new'],
    ['district_admin', true, '/', null],
    ['school_admin', false, '/', '/post/new'],
  ])('floating action for %s (wide %s) on %s', (role, wide, path, expected) => {
    const tabs = tabsFor({ role, showIepTools: null });
    expect(floatingAction(role, tabs, wide, path)?.path ?? null).toBe(expected);
  });
});
