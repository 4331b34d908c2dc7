import type { OrgKind, OrgRole, StaffRole } from '../../core/identity';
import { ADMIN_ROLES, STAFF_ROLES } from '../../core/identity';
import type { OverviewRow, StaffMember } from './adminTypes';

/** School time zones, in the order offered; the form offers the first five. */
export const SCHOOL_ZONES = [
  { value: 'America/New_York', label: 'Eastern' },
  { value: 'America/Chicago', label: 'Central' },
  { value: 'America/Denver', label: 'Mountain' },
  { value: 'America/Phoenix', label: 'Arizona' },
  { value: 'America/Los_Angeles', label: 'Pacific' },
  { value: 'America/Anchorage', label: 'Alaska' },
  { value: 'Pacific/Honolulu', label: 'Hawaii' },
] as const;
export const FORM_ZONES = SCHOOL_ZONES.slice(0, 5);

export function zoneLabel(zone: string): string {
  return SCHOOL_ZONES.find((z) => z.value === zone)?.label ?? zone;
}

/** The zone a new or edited school's form starts at: the given one when it is one of the seven. */
export function initialZone(zone: string): string {
  return SCHOOL_ZONES.some((z) => z.value === zone) ? zone : 'America/Chicago';
}

/** Addresses typed into the invite panel or domains into the settings: split at blanks, commas and semicolons. */
export function splitList(text: string): string[] {
  return text
    .split(/[\s,;]+/)
    .map((piece) => piece.trim())
    .filter(Boolean);
}

/** The roles an administrator may give: all staff roles for district administrators, else those without admin rights. */
export function grantableRoles(myRole: OrgRole | null | undefined): StaffRole[] {
  return myRole === 'district_admin' ? [...STAFF_ROLES] : STAFF_ROLES.filter((r) => !ADMIN_ROLES.includes(r));
}

/** Whether the user may open a member's editor. */
export function canEditMember(
  member: StaffMember,
  me: { userId: string; role: OrgRole | null | undefined; schoolId: string | null },
): boolean {
  if (member.user_id === me.userId) return false;
  if (me.role === 'district_admin') return true;
  return !ADMIN_ROLES.includes(member.role) && member.school_id === me.schoolId;
}

export interface Checklist {
  steps: { label: string; done: boolean; target: string | null }[];
  done: number;
}

export function setupChecklist(
  rows: OverviewRow[],
  pendingInvites: number,
  messageRetentionDays: number | undefined,
  districtAdmin: boolean,
): Checklist {
  const staff = rows.reduce((sum, r) => sum + r.staff, 0);
  const withMfa = rows.reduce((sum, r) => sum + r.staff_with_mfa, 0);
  const steps = [
    { label: 'Add your schools', done: rows.some((r) => r.school_id), target: districtAdmin ? '/schools' : null },
    { label: 'Invite your teachers and staff', done: staff > 1 || pendingInvites > 0, target: '/staff' },
    { label: 'Review how long messages are kept', done: messageRetentionDays !== 2555, target: '/more' },
    { label: 'Everyone turns on two-step verification', done: staff > 0 && staff === withMfa, target: '/staff' },
  ];
  return { steps, done: steps.filter((s) => s.done).length };
}

/** "Eastern time · 4 staff · 20 students"-style lines and the home's per-school line. */
export function schoolLine(row: OverviewRow): string {
  const line = `${row.staff} staff · ${row.classes} ${row.classes === 1 ? 'class' : 'classes'} · ${row.students} students`;
  return row.pending_invites > 0 ? `${line} · ${row.pending_invites} invited` : line;
}

/** The lines "Copy all links" puts on the clipboard. */
export function copiedLinks(
  results: { email: string; status: string; code: string | null }[],
  clientUrl: string,
): string {
  const base = clientUrl.replace(/\/+$/, '');
  return results
    .filter((r) => r.status === 'invited' && r.code)
    .map((r) => `${r.email}: ${base}/join?code=${encodeURIComponent(r.code!)} (code ${r.code})`)
    .join('\n');
}

export function eyebrowFor(kind: OrgKind | undefined, role: OrgRole | null | undefined): string {
  if (kind === 'school') return 'School admin';
  return role === 'district_admin' ? 'District admin' : 'School admin';
}

/** Why an address got no code, in a few words. */
export function refusalReason(status: string): string {
  if (status === 'invalid_email') return 'Not an email address';
  if (status === 'domain_not_allowed') return 'Not a school email address here';
  return 'Not invited';
}
