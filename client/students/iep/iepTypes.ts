import type { DraftKind, IepSectionType } from './vocabulary';

export interface LinkedStudent {
  first_name: string;
  last_name: string;
  preferred_name: string | null;
}

export interface IepDraft {
  id: string;
  org_id: string;
  owner_id: string;
  kind: DraftKind;
  title: string;
  student_id: string | null;
  pseudonym: string | null;
  grade: string | null;
  updated_at: string;
  expires_at: string;
  students: LinkedStudent | null;
}

export interface IepSection {
  id: string;
  workspace_id: string;
  section_type: IepSectionType;
  position: number;
  content: string;
  notes: string;
  ai_generated: boolean;
}

export interface GoalBankEntry {
  id: string;
  goal_area: string;
  grade_band: string | null;
  source: string;
  text: string;
  created_at: string;
}

export type AssistTask = 'draft' | 'improve' | 'progress_narrative' | 'parent_summary';

export interface AssistRequest {
  workspaceId: string;
  sectionType: IepSectionType;
  task: AssistTask;
  notes: string;
  currentText: string;
  targetLanguage?: string;
}

export type AssistAnswer = { ok: true; text: string } | { ok: false; reason: string; message: string };
