import type { Membership } from '../identity/types';

export const JOIN_CODE_LENGTH = 8;

/** The code as the backend knows it: upper case, letters and digits only. */
export function cleanJoinCode(text: string): string {
  return text.toUpperCase().replace(/[^A-Z0-9]/g, '');
}

/** A teacher's own classroom: a personal workspace they lead. */
export function ownClassroom(memberships: readonly Membership[]): Membership | undefined {
  return memberships.find(
    (m) => m.organizations?.kind === 'personal' && (m.role === 'case_manager' || m.role === 'sped_coordinator'),
  );
}

/** Whether joining should offer to bring the user's classroom along. */
export function offersClassroomMove(joined: Membership, classroom: Membership | undefined): classroom is Membership {
  return joined.role !== 'guardian' && joined.organizations?.kind !== 'personal' && !!classroom;
}
