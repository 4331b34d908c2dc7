import type { ActivityEntry } from './useActivityLog';

const PHRASES: Record<string, string> = {
  'create:organizations': 'created this account',
  'update:organizations': 'changed settings',
  'move_in:organizations': 'moved their classroom in',
  'create:invites': 'invited someone',
  'accept:invites': 'accepted an invite',
  'insert:memberships': 'joined',
  'delete:memberships': 'removed a membership',
  'delete:account': 'deleted their account',
  'export:account': 'downloaded their data',
  'insert:students': 'added a student record',
  'update:students': 'changed a student record',
  'delete:students': 'deleted a student record',
  'insert:student_team': 'changed who works with a student',
  'update:student_team': 'changed who works with a student',
  'delete:student_team': 'changed who works with a student',
  'insert:student_guardians': 'changed a student’s family access',
  'update:student_guardians': 'changed a student’s family access',
  'delete:student_guardians': 'changed a student’s family access',
  'update:media_consent': 'changed photo consent for a student',
  'read:sensitive_message': 'opened a protected IEP or medical message',
  'create:sensitive_message': 'sent a protected IEP or medical message',
  'update:message': 'edited a message',
};

/** What an entry says the actor did. */
export function activityPhrase(entry: Pick<ActivityEntry, 'action' | 'entity_type' | 'metadata'>): string {
  const key = `${entry.action}:${entry.entity_type}`;
  if (key === 'update:memberships') {
    const changed = entry.metadata?.changed;
    return Array.isArray(changed) && changed.includes('status')
      ? 'changed someone’s access'
      : 'changed someone’s role or school';
  }
  if (Object.hasOwn(PHRASES, key)) return PHRASES[key];
  return `${entry.action} ${entry.entity_type}`.replaceAll('_', ' ');
}

/** Who acted: their name, else a family member or former user, else the system itself. */
export function activityActor(entry: Pick<ActivityEntry, 'actor_id' | 'actorName'>): string {
  if (entry.actorName) return entry.actorName;
  return entry.actor_id ? 'A family member or former user' : 'Velmora';
}
