// Rows and a seeded whole-client render for the students screens' tests. The backend client
// points at a closed port (see renderApp.testkit), so reads come from the seeded cache and every
// request that does go out fails as it would offline.
import type { OrgRole } from '../core/identity';
import { meWith, renderApp, storeSession, TEST_USER_ID } from '../app/renderApp.testkit';
import type { TeamMember } from './record/useTeam';
import type { StaffEntry } from './record/useStaffDirectory';
import type { ArchivedStudent, ClassRow, GuardianLink, Student } from './roster/studentTypes';

export const ORG = 'org-1';
export { TEST_USER_ID };

export function studentRow(change: Partial<Student> = {}): Student {
  return {
    id: 'stu-1',
    org_id: ORG,
    first_name: 'Mariana',
    last_name: 'Ruiz',
    preferred_name: 'Maya',
    grade: '3',
    media_consent: 'granted',
    archived_at: null,
    student_guardians: [],
    class_enrollments: [],
    ...change,
  };
}

export function guardianRow(name: string | null, change: Partial<GuardianLink> = {}): GuardianLink {
  return {
    user_id: `guardian-${name ?? 'unnamed'}`,
    relationship: 'parent',
    access_restricted: false,
    profiles: { full_name: name },
    ...change,
  };
}

export function classRow(id: string, name: string): ClassRow {
  return {
    id,
    org_id: ORG,
    name,
    school_year: '2026-2027',
    grade_band: null,
    archived_at: null,
    created_at: '2026-08-20T12:00:00Z',
    class_enrollments: [{ count: 0 }],
  };
}

export interface Seed {
  students?: Student[];
  classes?: ClassRow[];
  archived?: ArchivedStudent[];
  team?: { studentId: string; members: TeamMember[] };
  staff?: StaffEntry[];
}

storeSession({ full_name: 'Ana Ruiz', intended_role: 'staff' });

/** Opens `path` as a signed-in user with `role`, with the given answers already in the cache. */
export function renderStudents(path: string, role: OrgRole, seed: Seed = {}) {
  const rendered = renderApp(path, { me: meWith(role), mfa: { currentLevel: 'aal1', nextLevel: 'aal1' } });
  const cache = rendered.queryClient;
  // The screens load lazily, so these answers are in place before any of their queries starts.
  cache.setQueryData(['students', ORG], seed.students ?? []);
  cache.setQueryData(['classes', ORG], seed.classes ?? []);
  cache.setQueryData(['archived-students', ORG], seed.archived ?? []);
  if (seed.team) cache.setQueryData(['team', seed.team.studentId], seed.team.members);
  if (seed.staff) cache.setQueryData(['staff-directory', ORG], seed.staff);
  return rendered;
}
