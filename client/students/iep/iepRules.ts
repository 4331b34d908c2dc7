// Texts and choices of the drafting screens, kept pure so they can be checked in a table.
import { shortTime, studentName } from '../../core/i18n';
import type { AssistTask, IepDraft, IepSection } from './iepTypes';
import { IEP_SECTION_LABELS, IEP_TEMPLATES, type DraftKind, type IepSectionType } from './vocabulary';

type Who = Pick<IepDraft, 'students' | 'pseudonym'>;

/** Who a draft is for, as the draft screen names them. */
export function draftWho(draft: Who): string {
  if (draft.students) return `${studentName(draft.students)} ${draft.students.last_name}`;
  return draft.pseudonym || 'Student';
}

/** The drafts list names a linked student by display name and initial only. */
export function draftRowSubtitle(
  draft: Pick<IepDraft, 'students' | 'pseudonym' | 'kind' | 'updated_at'>,
  now?: Date,
): string {
  const who = draft.students
    ? `${studentName(draft.students)} ${draft.students.last_name.charAt(0)}.`
    : draft.pseudonym || 'Student';
  const kind = draft.kind === 'iep' ? 'IEP' : 'Progress report';
  return `${who} · ${kind} · edited ${shortTime(draft.updated_at, now)}`;
}

export const draftEyebrow = (draft: Who & Pick<IepDraft, 'kind'>) =>
  `${draftWho(draft)} · ${draft.kind === 'iep' ? 'IEP draft' : 'Progress report draft'}`;

export function defaultDraftTitle(kind: DraftKind, schoolYear: string): string {
  return kind === 'iep' ? `Annual IEP ${schoolYear}` : `Progress report ${schoolYear}`;
}

/** The whole draft as plain text: title, who, then each written section under its label. */
export function draftDocument(
  title: string,
  who: string,
  sections: Pick<IepSection, 'section_type' | 'content'>[],
): string {
  const lines = [title, who, ''];
  for (const section of sections) {
    const content = section.content.trim();
    if (!content) continue;
    lines.push(IEP_SECTION_LABELS[section.section_type].toUpperCase(), content, '');
  }
  return lines.join('\n');
}

export interface AssistButton {
  task: AssistTask;
  label: string;
  disabled: boolean;
}

/** What the assistant button of a section does, and whether there is anything to work from. */
export function assistButton(sectionType: IepSectionType, content: string, notes: string): AssistButton {
  const blank = !content.trim();
  const nothing = blank && !notes.trim();
  if (sectionType === 'parent_summary')
    return { task: 'parent_summary', label: 'Write family summary', disabled: nothing };
  if (sectionType === 'progress_report') {
    return { task: 'progress_narrative', label: 'Write narrative from my notes', disabled: nothing };
  }
  if (!blank) return { task: 'improve', label: 'Improve with AI', disabled: false };
  return { task: 'draft', label: 'Draft with AI', disabled: false };
}

export const contentPlaceholder = (sectionType: IepSectionType) =>
  IEP_TEMPLATES[sectionType]
    ? 'Start writing, use the template, or ask the assistant.'
    : 'Start writing or ask the assistant.';

/** Types already in the draft are drawn muted in the picker, except the annual goal. */
export const pickerMuted = (sectionType: IepSectionType, present: IepSectionType[]) =>
  sectionType !== 'annual_goal' && present.includes(sectionType);
