import { describe, expect, it } from 'vitest';
import {
  confirmsDeletion,
  exportFileName,
  quietHoursForm,
  quietHoursToSave,
  shownChoice,
  MESSAGE_RETENTION,
} from '../settings/settingsRules';
import {
  canEditMember,
  copiedLinks,
  grantableRoles,
  initialZone,
  setupChecklist,
  splitList,
  zoneLabel,
} from './adminRules';
import type { OverviewRow, StaffMember } from './adminTypes';

const member = (over: Partial<StaffMember>): StaffMember => ({
  membership_id: 'm',
  user_id: 'u',
  full_name: '',
  email: 'a@b.org',
  role: 'gen_ed_teacher',
  school_id: 'north',
  status: 'active',
  last_sign_in_at: null,
  mfa_enabled: false,
  ...over,
});
const row = (over: Partial<OverviewRow>): OverviewRow => ({
  school_id: 's',
  school_name: 'North',
  staff: 0,
  staff_with_mfa: 0,
  classes: 0,
  students: 0,
  pending_invites: 0,
  ...over,
});

describe('administration rules', () => {
  it.each([
    [
      'a district admin edits anyone else',
      member({ role: 'school_admin', school_id: 'south' }),
      'district_admin',
      true,
    ],
    ['nobody edits their own row', member({ user_id: 'me' }), 'district_admin', false],
    ['a school admin edits a teacher of their school', member({}), 'school_admin', true],
    ['but not one of another school', member({ school_id: 'south' }), 'school_admin', false],
    ['nor another admin', member({ role: 'school_admin' }), 'school_admin', false],
  ] as const)('%s', (_why, target, role, expected) => {
    expect(canEditMember(target, { userId: 'me', role, schoolId: 'north' })).toBe(expected);
  });

  it('offers admin roles to district admins only', () => {
    expect(grantableRoles('district_admin')).toHaveLength(7);
    expect(grantableRoles('school_admin')).not.toContain('school_admin');
    expect(grantableRoles('school_admin')).not.toContain('district_admin');
  });

  it('splits at blanks, commas and semicolons and drops empty pieces', () => {
    expect(splitList('a@x.org, b@x.org;c@x.org\n\n  ')).toEqual(['a@x.org', 'b@x.org', 'c@x.org']);
  });

  it('counts the checklist steps', () => {
    const list = setupChecklist([row({ staff: 2, staff_with_mfa: 2 })], 0, 365, false);
    expect(list.done).toBe(4);
    const fresh = setupChecklist([row({ school_id: null, staff: 1 })], 0, 2555, false);
    expect(fresh.steps.map((s) => [s.done, s.target])).toEqual([
      [false, null],
      [false, '/staff'],
      [false, '/more'],
      [false, '/staff'],
    ]);
  });

  it('labels all seven zones and starts the form at Central outside them', () => {
    expect(zoneLabel('Pacific/Honolulu')).toBe('Hawaii');
    expect(zoneLabel('Europe/Paris')).toBe('Europe/Paris');
    expect(initialZone('Europe/Paris')).toBe('America/Chicago');
    expect(initialZone('America/Anchorage')).toBe('America/Anchorage');
  });

  it('copies one line per invited address with the code encoded in the link', () => {
    const text = copiedLinks(
      [
        { email: 'a@x.org', status: 'invited', code: 'AB12 CD' },
        { email: 'b@x.org', status: 'already_member', code: null },
      ],
      'https://app.example/',
    );
    expect(text).toBe('a@x.org: https://app.example/join?code=AB12%20CD (code AB12 CD)');
  });
});

describe('settings rules', () => {
  it.each([
    ['DELETE', true],
    ['  DELETE ', true],
    ['delete', false],
    ['DELETE!', false],
  ])('"%s" confirms deletion: %s', (typed, expected) => expect(confirmsDeletion(typed)).toBe(expected));

  it('shows the default for a stored value outside the choices', () => {
    expect(shownChoice(400, MESSAGE_RETENTION, '2555')).toBe('2555');
    expect(shownChoice(365, MESSAGE_RETENTION, '2555')).toBe('365');
  });

  it('names the export by the UTC date', () => {
    expect(exportFileName(new Date('2026-12-31T23:30:00-05:00'))).toBe('velmora-data-2027-01-01.json');
  });

  it('starts school hours from the stored object, weekend quiet unless stored empty, and saves the default for an empty reply', () => {
    expect(quietHoursForm(null, 'Default')).toEqual({
      enabled: false,
      start: '16:00',
      end: '07:30',
      weekend: true,
      autoReply: 'Default',
    });
    expect(quietHoursForm({ enabled: true, quietDays: [] }, 'Default').weekend).toBe(false);
    const form = { ...quietHoursForm(null, 'Default'), autoReply: '   ', weekend: false };
    expect(quietHoursToSave(form, 'America/Denver', 'Default')).toEqual({
      enabled: false,
      start: '16:00',
      end: '07:30',
      timeZone: 'America/Denver',
      quietDays: [],
      autoReply: 'Default',
    });
  });
});
