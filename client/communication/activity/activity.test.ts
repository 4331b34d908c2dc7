import { describe, expect, test } from 'vitest';
import { activityActor, activityPhrase } from './activityRules';

describe('activity phrases', () => {
  test.each<[string, string, Record<string, unknown> | null, string]>([
    ['update', 'memberships', { changed: ['role', 'status'] }, 'changed someone’s access'],
    ['update', 'memberships', { changed: ['role'] }, 'changed someone’s role or school'],
    ['update', 'memberships', null, 'changed someone’s role or school'],
    ['insert', 'memberships', null, 'joined'],
    ['move_in', 'organizations', null, 'moved their classroom in'],
    ['delete', 'student_team', null, 'changed who works with a student'],
    ['update', 'student_guardians', { changed: ['access_restricted'] }, 'changed a student’s family access'],
    ['update', 'media_consent', null, 'changed photo consent for a student'],
    ['read', 'sensitive_message', null, 'opened a protected IEP or medical message'],
    ['create', 'sensitive_message', null, 'sent a protected IEP or medical message'],
    ['export', 'account', null, 'downloaded their data'],
    ['archive', 'class_enrollments', null, 'archive class enrollments'],
    ['withdraw', 'posts', null, 'withdraw posts'],
    ['constructor', 'x', null, 'constructor x'],
  ])('%s:%s', (action, entity_type, metadata, phrase) => {
    expect(activityPhrase({ action, entity_type, metadata })).toBe(phrase);
  });

  test.each<[string | null, string | null, string]>([
    ['user-1', 'Ana Ruiz', 'Ana Ruiz'],
    ['user-1', null, 'A family member or former user'],
    [null, null, 'Velmora'],
  ])('actor %s named %s reads %s', (actor_id, actorName, expected) => {
    expect(activityActor({ actor_id, actorName })).toBe(expected);
  });
});
