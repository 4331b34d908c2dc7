import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { ConferenceTranslation } from '../conferences/conferenceTypes';
import type { SheetTranslation } from './signupTypes';

export type ClassItemKind = 'conference' | 'signup';

interface Translatable<T> {
  id: string;
  source_language: string;
  translations: Record<string, T> | null;
}

type Entry<K extends ClassItemKind> = K extends 'signup' ? SheetTranslation : ConferenceTranslation;

export const itemTranslationKey = (kind: ClassItemKind, id: string | undefined, language: string) =>
  ['item-translation', kind, id, language] as const;

async function fetchTranslation<K extends ClassItemKind>(kind: K, id: string, language: string) {
  const body = kind === 'conference' ? { conferenceId: id, translate: true } : { signupSheetId: id, translate: true };
  const answer: { data: unknown; error: Error | null } = await supabase().functions.invoke('on-content', { body });
  if (answer.error) throw answer.error;
  const translations = (answer.data as { translations?: Record<string, Entry<K>> } | null)?.translations;
  return translations?.[language] ?? null;
}

/**
 * A sheet's or conference's texts in the reader's language: the stored translation, else one the
 * server makes on request (asked once, never retried), else none, and the original is shown.
 */
export function useLocalizedClassItem<K extends ClassItemKind>(
  item: Translatable<Entry<K>> | null | undefined,
  kind: K,
  language: string,
): Entry<K> | null {
  const stored = item?.translations?.[language] ?? null;
  const needed = !!item && item.source_language !== language && !stored;
  const requested = useQuery({
    queryKey: itemTranslationKey(kind, item?.id, language),
    queryFn: () => fetchTranslation(kind, item!.id, language),
    enabled: needed,
    staleTime: Infinity,
    gcTime: Infinity,
    retry: false,
    refetchOnWindowFocus: false,
  });
  return stored ?? (needed ? (requested.data ?? null) : null);
}
