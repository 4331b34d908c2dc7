import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { Translations } from './types';

export type TranslationTarget = { postId: string } | { messageId: string };

/** The item's stored translations after asking the backend to translate it into `language`. */
export function useOnDemandTranslation(target: TranslationTarget, language: string, enabled: boolean) {
  const id = 'postId' in target ? target.postId : target.messageId;
  return useQuery({
    queryKey: ['translation', id, language],
    enabled,
    staleTime: Infinity,
    retry: false,
    queryFn: async (): Promise<Translations> => {
      const answer: { data: { translations?: Translations } | null; error: Error | null } =
        await supabase().functions.invoke('on-content', { body: { ...target, translate: true } });
      if (answer.error) throw answer.error;
      const translations = answer.data?.translations;
      return translations ?? {};
    },
  });
}
