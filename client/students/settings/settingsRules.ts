import type { OrgKind, OrgRole } from '../../core/identity/roles';

export const MESSAGE_RETENTION = [
  { value: '365', label: '1 year' },
  { value: '1095', label: '3 years' },
  { value: '1825', label: '5 years' },
  { value: '2555', label: '7 years' },
] as const;
export const DRAFT_RETENTION = [
  { value: '30', label: '30 days' },
  { value: '60', label: '60 days' },
  { value: '90', label: '90 days' },
] as const;

/** The choice a stored value shows: itself when offered, else the default. */
export function shownChoice(stored: number, choices: readonly { value: string }[], fallback: string): string {
  return choices.some((c) => c.value === String(stored)) ? String(stored) : fallback;
}

/** "Delete my account" is enabled only by exactly DELETE, blanks around it aside. */
export function confirmsDeletion(typed: string): boolean {
  return typed.trim() === 'DELETE';
}

export function exportFileName(now: Date): string {
  return `velmora-data-${now.toISOString().slice(0, 10)}.json`;
}

export interface QuietHoursSettings {
  enabled: boolean;
  start: string;
  end: string;
  timeZone: string;
  quietDays: number[];
  autoReply: string;
}

export const QUIET_STARTS = ['15:00', '15:30', '16:00', '16:30', '17:00', '18:00'] as const;
export const QUIET_ENDS = ['06:30', '07:00', '07:30', '08:00'] as const;

/** The form's starting values: the stored object over the defaults; weekend quiet unless stored empty. */
export function quietHoursForm(stored: Record<string, unknown> | null | undefined, defaultReply: string) {
  const s = stored ?? {};
  return {
    enabled: s.enabled === true,
    start: typeof s.start === 'string' ? s.start : '16:00',
    end: typeof s.end === 'string' ? s.end : '07:30',
    weekend: !Array.isArray(s.quietDays) || s.quietDays.length > 0,
    autoReply: typeof s.autoReply === 'string' ? s.autoReply : defaultReply,
  };
}

/** The whole object saved: the device's zone now, and the default reply for an empty one. */
export function quietHoursToSave(
  form: ReturnType<typeof quietHoursForm>,
  timeZone: string,
  defaultReply: string,
): QuietHoursSettings {
  return {
    enabled: form.enabled,
    start: form.start,
    end: form.end,
    timeZone,
    quietDays: form.weekend ? [0, 6] : [],
    autoReply: form.autoReply.trim() || defaultReply,
  };
}

/** "4:00 PM" for "16:00", in the device's locale. */
export function clockLabel(time: string, locale?: string): string {
  const [hours, minutes] = time.split(':').map(Number);
  return new Date(2000, 0, 1, hours, minutes).toLocaleTimeString(locale, { hour: 'numeric', minute: '2-digit' });
}

/**
 * Who may change a workspace's data retention, as the server decides it: a district's own
 * administrators, a school's administrators, and the teacher of a personal classroom. A school
 * administrator inside a district reads the district's choice but may not change it, so the card
 * is not offered to them.
 */
export function mayChangeRetention(role: OrgRole | null, orgKind: OrgKind): boolean {
  if (role === 'district_admin') return true;
  if (role === 'school_admin') return orgKind !== 'district';
  return role === 'case_manager' && orgKind === 'personal';
}
