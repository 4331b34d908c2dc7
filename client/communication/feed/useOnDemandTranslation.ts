import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

export type TranslationTarget = { postId: string } | { messageId: string };

/** Asks the backend to translate one item now; the answer is its translations, kept for the page's life. */
export function useOnDemandTranslation(target: TranslationTarget, language: string, enabled: boolean) {
  const id = 'postId' in target ? target.postId : target.messageId;
  return useQuery({
    queryKey: ['translation', id, language],
    queryFn: async (): Promise<Record<string, unknown>> => {
      const answer: { data: unknown; error: Error | null } = await supabase().functions.invoke('on-content', { body: { ...target, translate: true } });
      if (answer.error) throw answer.error;
      const data = answer.data;
      const translations = (data as { translations?: unknown } | null)?.translations;
      return translations && typeof translations === 'object' ? (translations as Record<string, unknown>) : {};
    },
    enabled,
    staleTime: Infinity,
    retry: false,
  });
}
