import type { Session } from '@supabase/supabase-js';
import { describe, expect, test, vi } from 'vitest';
import { chooseActiveMembership } from './activeMembership';
import {
  ADMIN_ROLES,
  can,
  DEFAULT_TEAM_SCOPE,
  isAdmin,
  isStaff,
  ORG_ROLES,
  PERMISSION_NAMES,
  roleLabel,
  STAFF_ROLES,
  type OrgRole,
  type Permission,
} from './roles';
import { createSessionPublisher } from './sessionPublisher';
import type { Membership } from './types';

const STAFF = 'district_admin school_admin sped_coordinator case_manager service_provider gen_ed_teacher para';

// Written out independently of the code: who may do what.
const MATRIX: Record<Permission, string> = {
  'org.settings': 'district_admin school_admin',
  'org.staff': 'district_admin school_admin',
  'org.schools': 'district_admin',
  'students.view': 'sped_coordinator case_manager service_provider gen_ed_teacher para',
  'org.audit_log': 'district_admin school_admin sped_coordinator',
  'org.export': 'district_admin',
  'roster.manage': 'sped_coordinator case_manager',
  'class.manage': 'district_admin school_admin sped_coordinator case_manager gen_ed_teacher',
  'post.create': 'school_admin sped_coordinator case_manager service_provider gen_ed_teacher',
  'message.guardians': 'sped_coordinator case_manager service_provider gen_ed_teacher',
  'message.staff': STAFF,
  'message.sensitive': 'sped_coordinator case_manager service_provider guardian',
  'iep.assist': 'sped_coordinator case_manager service_provider',
  'marketplace.sell': STAFF,
  'marketplace.moderate': 'district_admin',
};

describe('roles and permissions', () => {
  test('the role lists keep their order', () => {
    expect(ORG_ROLES.join(' ')).toBe(`${STAFF} guardian`);
    expect(STAFF_ROLES.join(' ')).toBe(STAFF);
    expect(ADMIN_ROLES).toEqual(['district_admin', 'school_admin']);
  });

  test('every role against every permission', () => {
    expect([...PERMISSION_NAMES].sort()).toEqual(Object.keys(MATRIX).sort());
    for (const permission of PERMISSION_NAMES) {
      const allowed = MATRIX[permission].split(' ');
      for (const role of ORG_ROLES) expect(can(role, permission), `${role} ${permission}`).toBe(allowed.includes(role));
      expect(can(null, permission)).toBe(false);
      expect(can(undefined, permission)).toBe(false);
    }
  });

  test('staff and admin tests', () => {
    expect(ORG_ROLES.filter((r) => isStaff(r))).toEqual([...STAFF_ROLES]);
    expect(isStaff(null)).toBe(false);
    expect(ORG_ROLES.filter((r) => isAdmin(r))).toEqual(['district_admin', 'school_admin']);
  });

  test.each<[OrgRole, string | undefined, boolean | undefined, string]>([
    ['district_admin', 'district', undefined, 'District admin'],
    ['district_admin', 'school', undefined, 'Administrator'],
    ['case_manager', 'personal', true, 'Special education teacher'],
    ['case_manager', 'personal', false, 'Teacher'],
    ['case_manager', 'school', false, 'Special education teacher'],
    ['guardian', 'personal', false, 'Parent / guardian'],
    ['para', undefined, undefined, 'Paraprofessional'],
  ])('roleLabel(%s, %s, %s)', (role, kind, showIep, label) => {
    expect(roleLabel(role, kind, showIep)).toBe(label);
  });

  test('default team scopes by role', () => {
    expect(DEFAULT_TEAM_SCOPE).toEqual({
      district_admin: 'accommodations',
      school_admin: 'accommodations',
      sped_coordinator: 'full',
      case_manager: 'full',
      service_provider: 'services',
      gen_ed_teacher: 'accommodations',
      para: 'accommodations',
    });
  });
});

const membership = (org_id: string, role: OrgRole) => ({ org_id, role }) as Membership;

describe('the active workspace', () => {
  const guardianFirst = [
    membership('home', 'guardian'),
    membership('school', 'case_manager'),
    membership('district', 'para'),
  ];
  test.each([
    ['stored choice wins', guardianFirst, 'district', 'district'],
    ['stored guardian workspace is honoured', guardianFirst, 'home', 'home'],
    ['first staff workspace when nothing is stored', guardianFirst, null, 'school'],
    ['a workspace the user left falls back', guardianFirst, 'gone', 'school'],
    ['only guardian memberships', [membership('a', 'guardian'), membership('b', 'guardian')], null, 'a'],
    ['no memberships', [], 'a', null],
  ])('%s', (_case, memberships, stored, expected) => {
    expect(chooseActiveMembership(memberships, stored)?.org_id ?? null).toBe(expected);
  });
});

describe('publishing sessions', () => {
  const session = (id: string) => ({ user: { id } }) as Session;

  test('the cache is cleared before a different user is published, never for the same one', () => {
    const events: string[] = [];
    const publish = createSessionPublisher(
      () => events.push('clear'),
      (s) => events.push(`publish ${s?.user.id ?? 'none'}`),
    );
    publish(session('a')); // the stored session at start
    publish(session('a')); // a token refresh
    publish(session('b')); // another user signs in in the same page
    publish(null); // sign-out
    publish(null);
    expect(events).toEqual(['publish a', 'publish a', 'clear', 'publish b', 'clear', 'publish none', 'publish none']);
  });

  test('signing in after starting signed out clears the anonymous cache', () => {
    const clear = vi.fn();
    const publish = createSessionPublisher(clear, () => {});
    publish(null);
    expect(clear).not.toHaveBeenCalled();
    publish(session('a'));
    expect(clear).toHaveBeenCalledTimes(1);
  });
});
