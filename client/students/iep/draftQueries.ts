import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';
import type { GoalBankEntry, IepDraft, IepSection } from './iepTypes';

export const DRAFT_COLUMNS = '*, students(first_name, last_name, preferred_name)';

export const draftsKey = (userId: string | undefined) => ['iep-drafts', userId] as const;
export const draftKey = (id: string | undefined) => ['iep-draft', id] as const;
export const goalBankKey = (area: string | null) => ['goal-bank', area ?? 'all'] as const;

/** The signed-in user's drafts, most recently edited first. */
export function useIepDrafts() {
  const userId = useAuth().user?.id;
  return useQuery({
    queryKey: draftsKey(userId),
    enabled: !!userId,
    queryFn: async (): Promise<IepDraft[]> => {
      const { data, error } = await supabase()
        .from('iep_workspaces')
        .select(DRAFT_COLUMNS)
        .eq('owner_id', userId!)
        .order('updated_at', { ascending: false });
      if (error) throw error;
      return (data ?? []) as IepDraft[];
    },
  });
}

export interface DraftWithSections {
  draft: IepDraft;
  sections: IepSection[];
}

export async function fetchIepDraft(id: string): Promise<DraftWithSections> {
  const [draft, sections] = await Promise.all([
    supabase().from('iep_workspaces').select(DRAFT_COLUMNS).eq('id', id).single(),
    supabase().from('iep_sections').select('*').eq('workspace_id', id).order('position', { ascending: true }),
  ]);
  if (draft.error) throw draft.error;
  if (sections.error) throw sections.error;
  return { draft: draft.data as IepDraft, sections: (sections.data ?? []) as IepSection[] };
}

/** One draft with its sections; fails when either read fails (a missing draft is PGRST116). */
export function useIepDraft(id: string | undefined) {
  return useQuery({ queryKey: draftKey(id), enabled: !!id, queryFn: () => fetchIepDraft(id!) });
}

/** The newest 50 goals of the bank, of one area or of all. */
export function useGoalBank(area: string | null) {
  return useQuery({
    queryKey: goalBankKey(area),
    queryFn: async (): Promise<GoalBankEntry[]> => {
      let query = supabase().from('goal_bank').select('*');
      if (area) query = query.eq('goal_area', area);
      const { data, error } = await query.order('created_at', { ascending: false }).limit(50);
      if (error) throw error;
      return (data ?? []) as GoalBankEntry[];
    },
  });
}
