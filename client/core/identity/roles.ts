import { k } from '../i18n/translate';

export const ORG_ROLES = [
  'district_admin',
  'school_admin',
  'sped_coordinator',
  'case_manager',
  'service_provider',
  'gen_ed_teacher',
  'para',
  'guardian',
] as const;

export type OrgRole = (typeof ORG_ROLES)[number];
export type StaffRole = Exclude<OrgRole, 'guardian'>;
export type OrgKind = 'district' | 'school' | 'personal';

export const STAFF_ROLES: readonly StaffRole[] = ORG_ROLES.filter((role): role is StaffRole => role !== 'guardian');
export const ADMIN_ROLES: readonly OrgRole[] = ['district_admin', 'school_admin'];

/** Role names as catalogue keys; screens show them through the translation function. */
export const ROLE_LABELS: Record<OrgRole, string> = {
  district_admin: k('District admin'),
  school_admin: k('School admin'),
  sped_coordinator: k('SPED coordinator'),
  case_manager: k('Special education teacher'),
  service_provider: k('Related service provider'),
  gen_ed_teacher: k('General education teacher'),
  para: k('Paraprofessional'),
  guardian: k('Parent / guardian'),
};

const PERMISSIONS = {
  'org.settings': ['district_admin', 'school_admin'],
  'org.staff': ['district_admin', 'school_admin'],
  'org.schools': ['district_admin'],
  // Administrators deliberately see no student records.
  'students.view': ['sped_coordinator', 'case_manager', 'service_provider', 'gen_ed_teacher', 'para'],
  'org.audit_log': ['district_admin', 'school_admin', 'sped_coordinator'],
  'org.export': ['district_admin'],
  'roster.manage': ['sped_coordinator', 'case_manager'],
  'class.manage': ['district_admin', 'school_admin', 'sped_coordinator', 'case_manager', 'gen_ed_teacher'],
  'post.create': ['school_admin', 'sped_coordinator', 'case_manager', 'service_provider', 'gen_ed_teacher'],
  'message.guardians': ['sped_coordinator', 'case_manager', 'service_provider', 'gen_ed_teacher'],
  'message.staff': STAFF_ROLES,
  'message.sensitive': ['sped_coordinator', 'case_manager', 'service_provider', 'guardian'],
  'iep.assist': ['sped_coordinator', 'case_manager', 'service_provider'],
  'marketplace.sell': STAFF_ROLES,
  'marketplace.moderate': ['district_admin'],
} as const satisfies Record<string, readonly OrgRole[]>;

export type Permission = keyof typeof PERMISSIONS;
export const PERMISSION_NAMES = Object.keys(PERMISSIONS) as Permission[];

// Roles arrive from the backend as plain text, so any text (or none) is accepted and checked.
type MaybeRole = string | null | undefined;

export function can(role: MaybeRole, permission: Permission): boolean {
  if (!role) return false;
  return (PERMISSIONS[permission] as readonly string[]).includes(role);
}

export function isStaff(role: MaybeRole): boolean {
  return !!role && role !== 'guardian';
}

export function isAdmin(role: MaybeRole): boolean {
  return !!role && (ADMIN_ROLES as readonly string[]).includes(role);
}

/** The label of a role as this workspace calls it (an English catalogue key). */
export function roleLabel(role: OrgRole, orgKind?: string | null, showIepTools = true): string {
  if (role === 'district_admin' && orgKind === 'school') return k('Administrator');
  if (role === 'case_manager' && orgKind === 'personal' && !showIepTools) return k('Teacher');
  return ROLE_LABELS[role];
}

export const TEAM_SCOPES = ['full', 'services', 'accommodations'] as const;
export type TeamScope = (typeof TEAM_SCOPES)[number];

export const DEFAULT_TEAM_SCOPE: Record<StaffRole, TeamScope> = {
  district_admin: 'accommodations',
  school_admin: 'accommodations',
  sped_coordinator: 'full',
  case_manager: 'full',
  service_provider: 'services',
  gen_ed_teacher: 'accommodations',
  para: 'accommodations',
};
