import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { APP_URL, SITE_URL } from '../../core/connection';
import type { OrgRole, TeamScope } from '../../core/identity';
import { LAZY } from '../../app/renderApp.testkit';
import { classRow, guardianRow, renderStudents, studentRow, TEST_USER_ID } from '../students.testkit';
import { invitationText, recordRights } from './recordRules';
import type { TeamMember } from './useTeam';

const member = (userId: string, scope: TeamScope, name = 'Staff member'): TeamMember => ({
  user_id: userId,
  scope,
  profiles: { full_name: name },
});

describe('who may do what on a record', () => {
  const me = (scope: TeamScope) => [member(TEST_USER_ID, scope)];
  test.each<
    [
      string,
      OrgRole,
      TeamMember[],
      { mayRestrict: boolean; fullAccess: boolean; mayInviteFamily: boolean; maySendPraise: boolean },
    ]
  >([
    [
      'a coordinator not on the team',
      'sped_coordinator',
      [],
      { mayRestrict: true, fullAccess: true, mayInviteFamily: true, maySendPraise: true },
    ],
    [
      'a case manager with full access',
      'case_manager',
      me('full'),
      { mayRestrict: true, fullAccess: true, mayInviteFamily: true, maySendPraise: true },
    ],
    [
      'a case manager with services',
      'case_manager',
      me('services'),
      { mayRestrict: true, fullAccess: false, mayInviteFamily: true, maySendPraise: true },
    ],
    [
      'a provider with full access',
      'service_provider',
      me('full'),
      { mayRestrict: false, fullAccess: true, mayInviteFamily: false, maySendPraise: true },
    ],
    [
      'a para with accommodations',
      'para',
      me('accommodations'),
      { mayRestrict: false, fullAccess: false, mayInviteFamily: false, maySendPraise: false },
    ],
    [
      'a teacher beside a colleague with full access',
      'gen_ed_teacher',
      [member('someone-else', 'full')],
      { mayRestrict: false, fullAccess: false, mayInviteFamily: false, maySendPraise: true },
    ],
    [
      'a school admin',
      'school_admin',
      [],
      { mayRestrict: true, fullAccess: false, mayInviteFamily: false, maySendPraise: true },
    ],
  ])('%s', (_case, role, team, rights) => {
    expect(recordRights(role, TEST_USER_ID, team)).toEqual(rights);
  });
});

test('the invitation text', () => {
  const expires = '2026-12-29T17:00:00Z';
  expect(invitationText('Maya', 'K7PX2QMD', expires)).toBe(
    `You're invited to connect with Maya's class on Velmora. Go to ${APP_URL} (or get the app at ${SITE_URL}/download), create an account, and enter this join code: K7PX2QMD (expires ${new Date(expires).toLocaleDateString()}).`,
  );
});

const roomA = classRow('class-a', 'Room 12');
const roomB = classRow('class-b', 'Room 14');

describe('the record screen', () => {
  test('a restricted family member stays listed but cannot be removed; with nobody reachable the family buttons go', async () => {
    const student = studentRow({
      student_guardians: [guardianRow('Luis Ruiz', { access_restricted: true, relationship: 'father' })],
      class_enrollments: [{ class_id: 'class-a' }],
    });
    renderStudents('/student/stu-1', 'case_manager', {
      students: [student],
      classes: [roomA, roomB],
      team: { studentId: 'stu-1', members: [member(TEST_USER_ID, 'full', 'Ana Ruiz')] },
    });
    expect(await screen.findByRole('heading', { name: 'Maya Ruiz' }, LAZY)).toBeTruthy();
    expect(screen.getByText('Access restricted')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Restore access for Luis Ruiz' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Remove Luis Ruiz' })).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe(
      'A family member has restricted accessThey can’t see anything about this student.',
    );
    expect(screen.queryByRole('button', { name: 'Message Maya’s family' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Send a positive note' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Contact log' })).toBeTruthy();
    // One enrolment: the class cannot be left, even with full access.
    expect(screen.getByRole('group', { name: 'Room 12, 2026-2027' })).toBeTruthy();
    expect(screen.queryByRole('group', { name: /Room 14/ })).toBeNull();
    expect(screen.queryByRole('button', { name: /from Room 12$/ })).toBeNull();
    expect(screen.getByRole('button', { name: 'Remove Maya Ruiz from the roster' })).toBeTruthy();
  });

  test('a coordinator off the team removes from a class; a failure stays in the dialog until cancelled', async () => {
    const student = studentRow({
      student_guardians: [guardianRow('Ana Lopez'), guardianRow(null, { relationship: 'grandparent' })],
      class_enrollments: [{ class_id: 'class-a' }, { class_id: 'class-b' }],
    });
    renderStudents('/student/stu-1', 'sped_coordinator', {
      students: [student],
      classes: [roomA, roomB],
      team: { studentId: 'stu-1', members: [member('cm', 'full', 'Jo Park')] },
    });
    expect(await screen.findByRole('button', { name: 'Message Maya’s family' }, LAZY)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Remove Ana Lopez' })).toBeTruthy();
    expect(screen.getByText('Grandparent')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Remove Family member' })).toBeTruthy();
    expect(screen.getByRole('group', { name: 'Jo Park, Full access' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Remove Maya from Room 14' }));
    const dialog = screen.getByRole('alertdialog', { name: 'Remove Maya from Room 14?' });
    expect(dialog.textContent).toContain('Their family will stop seeing updates from Room 14.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remove from class' }));
    expect(await within(dialog).findByRole('alert', {}, LAZY)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  test('adding a colleague lists staff not yet on the team and starts from their role’s scope', async () => {
    renderStudents('/student/stu-1', 'case_manager', {
      students: [studentRow()],
      team: { studentId: 'stu-1', members: [member(TEST_USER_ID, 'full', 'Ana Ruiz')] },
      staff: [
        { userId: TEST_USER_ID, role: 'case_manager', name: 'Ana Ruiz' },
        { userId: 'sp', role: 'service_provider', name: 'Ben Cole' },
        { userId: 'gt', role: 'gen_ed_teacher', name: 'Cy Dunn' },
      ],
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Add a colleague to the team' }, LAZY));
    const choices = screen.getByRole('radiogroup', { name: 'Who should join this student’s team?' });
    expect(
      within(choices)
        .getAllByRole('radio')
        .map((radio) => radio.textContent),
    ).toEqual(['Ben ColeRelated service provider', 'Cy DunnGeneral education teacher']);
    expect(screen.getByRole('button', { name: 'Add to team' }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(within(choices).getByRole('radio', { name: /^Ben Cole/ }));
    const scope = screen.getByRole('radiogroup', { name: 'What they can see' });
    expect(within(scope).getByRole('radio', { checked: true }).textContent).toBe('Services');
    expect(screen.getByRole('button', { name: 'Add to team' }).hasAttribute('disabled')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.getByRole('button', { name: 'Add a colleague to the team' })).toBeTruthy();
  });

  test('a student not on the active roster is not available', async () => {
    renderStudents('/student/elsewhere', 'case_manager', { students: [studentRow()] });
    expect(await screen.findByRole('heading', { name: 'This student isn’t available.' }, LAZY)).toBeTruthy();
  });
});
