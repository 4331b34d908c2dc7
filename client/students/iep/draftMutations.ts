import { useMutation, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';
import type { IepSection } from './iepTypes';
import { INITIAL_SECTIONS, type DraftKind, type IepSectionType } from './vocabulary';
import { expectChanged } from '../../core/writes/expectChanged';

export interface NewDraft {
  orgId: string;
  kind: DraftKind;
  title: string;
  studentId?: string | null;
  pseudonym?: string | null;
  grade?: string | null;
}

/**
 * Creates a draft with its kind's first sections. When the sections cannot be added the new,
 * empty draft is removed again before the error is shown, so no half-made draft is left behind.
 */
export function useCreateIepDraft() {
  const queryClient = useQueryClient();
  const userId = useAuth().user?.id;
  return useMutation({
    mutationFn: async ({ orgId, kind, title, studentId, pseudonym, grade }: NewDraft): Promise<string> => {
      const { data, error } = await supabase()
        .from('iep_workspaces')
        .insert({
          org_id: orgId,
          owner_id: userId,
          kind,
          title,
          student_id: studentId || null,
          pseudonym: studentId ? null : pseudonym || 'Student A',
          grade: grade || null,
        })
        .select('id')
        .single<{ id: string }>();
      if (error) throw error;
      const id = data.id;
      const sections = INITIAL_SECTIONS[kind].map((sectionType, position) => ({
        workspace_id: id,
        section_type: sectionType,
        position,
      }));
      const added = await supabase().from('iep_sections').insert(sections);
      if (added.error) {
        await supabase().from('iep_workspaces').delete().eq('id', id);
        throw added.error;
      }
      return id;
    },
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ['iep-drafts'] }),
  });
}

export type SectionFields = Partial<Pick<IepSection, 'content' | 'notes' | 'ai_generated'>>;

/** Raised when an update reached no row: the section or its draft is gone (deleted or expired). */
export class SectionGoneError extends Error {
  constructor() {
    super('This draft isn’t available. It may have expired or been deleted.');
  }
}

export async function updateIepSection({ id, ...fields }: { id: string } & SectionFields): Promise<void> {
  const { data, error } = await supabase().from('iep_sections').update(fields).eq('id', id).select('id');
  if (error) throw error;
  if (!data || data.length === 0) throw new SectionGoneError();
}

/** Saves fields of a section; the open draft is only marked stale, so the screen keeps what is typed. */
export function useUpdateIepSection(draftId: string) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: updateIepSection,
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ['iep-drafts'] }),
    onSettled: () => void queryClient.invalidateQueries({ queryKey: ['iep-draft', draftId], refetchType: 'none' }),
  });
}

export function useAddIepSection(draftId: string) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({
      sectionType,
      position,
      content,
    }: {
      sectionType: IepSectionType;
      position: number;
      content?: string;
    }) => {
      const { error } = await supabase()
        .from('iep_sections')
        .insert({ workspace_id: draftId, section_type: sectionType, position, content: content || '' });
      if (error) throw error;
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['iep-draft', draftId] }),
  });
}

export function useDeleteIepSection(draftId: string) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (sectionId: string) => {
      await expectChanged(supabase().from('iep_sections').delete({ count: 'exact' }).eq('id', sectionId));
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['iep-draft', draftId] }),
  });
}

export function useDeleteIepDraft() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (draftId: string) => {
      await expectChanged(supabase().from('iep_workspaces').delete({ count: 'exact' }).eq('id', draftId));
    },
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: ['iep-drafts'] }),
  });
}
