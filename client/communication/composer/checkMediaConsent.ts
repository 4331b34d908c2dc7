import type { MediaConsent } from '../../students';

export interface ConsentInput {
  id: string;
  displayName: string;
  mediaConsent: MediaConsent;
}

export interface ConsentOutcome {
  ok: boolean;
  reason?: 'untagged' | 'no_consent' | 'shared_photos';
  blocked: ConsentInput[];
  warnings: string[];
}

/** Whether photos may go out to the audience, given the tagged students' photo consent. */
export function checkMediaConsent(
  students: ConsentInput[],
  audience: 'class' | 'tagged',
  hasPhotos: boolean,
  noStudentsPictured = false,
): ConsentOutcome {
  if (!hasPhotos) return { ok: true, blocked: [], warnings: [] };
  const blocked = students.filter((s) => s.mediaConsent !== 'granted');
  if (audience === 'tagged') {
    return students.length > 1 && blocked.length > 0
      ? { ok: false, reason: 'shared_photos', blocked, warnings: [] }
      : { ok: true, blocked, warnings: [] };
  }
  if (students.length === 0 && !noStudentsPictured) return { ok: false, reason: 'untagged', blocked: [], warnings: [] };
  if (blocked.length > 0) return { ok: false, reason: 'no_consent', blocked, warnings: [] };
  return { ok: true, blocked, warnings: [] };
}
