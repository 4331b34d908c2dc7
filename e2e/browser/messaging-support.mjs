// Shared by the messaging journeys: a school with a student, her case manager and family, and the
// Spanish texts the family's screens show.
import { readFileSync } from 'node:fs';
import { addMember, addSchool, openSignedIn, quoted, sql } from './harness.mjs';

export { openSignedIn };

const spanish = JSON.parse(readFileSync(new URL('../../client/core/catalogues/es.json', import.meta.url), 'utf8'));
/** A text as the Spanish catalogue shows it. */
export const es = (text) => spanish[text] ?? text;

/** Oak School with Maya: cm on her team, a Spanish-speaking parent and a restricted one. */
export function oakSchool() {
  const orgId = addSchool('Oak School');
  const cm = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const coord = addMember(orgId, 'sped_coordinator', 'Cody Ortiz');
  const parent = addMember(orgId, 'guardian', 'Luis Ruiz');
  const exparent = addMember(orgId, 'guardian', 'Tom Ruiz');
  sql(`update public.profiles set preferred_language = 'es' where id = ${quoted(parent.userId)}`);
  const maya = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, 'Maya', 'Ruiz') returning id`);
  sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(maya)}, ${quoted(cm.userId)}, 'full')`);
  sql(`insert into public.student_guardians (student_id, user_id, relationship, access_restricted) values
       (${quoted(maya)}, ${quoted(parent.userId)}, 'parent', false), (${quoted(maya)}, ${quoted(exparent.userId)}, 'father', true)`);
  return { orgId, cm, coord, parent, exparent, maya };
}

export const composer = (page, label = 'Message') => page.getByRole('textbox', { name: label });

// The switch under a text shown in translation, in English or Spanish.
const TRANSLATED = new RegExp(`^(Translated from|${es('Translated from {language} · Show original').split(' {language}')[0]}) `);

/**
 * Waits for a message as written: messages are translated ahead into each reader's language, so
 * this switches translated texts back to their originals until this one shows.
 */
export async function readOriginal(page, text) {
  const original = page.getByText(text, { exact: true });
  const translated = page.getByRole('button', { name: TRANSLATED });
  for (;;) {
    await original.or(translated).first().waitFor({ timeout: 30_000 });
    if (await original.isVisible()) return;
    await translated.first().click();
  }
}

/** Waits until some message shows in translation. */
export const translationShown = (page) => page.getByRole('button', { name: TRANSLATED }).first().waitFor({ timeout: 30_000 });
