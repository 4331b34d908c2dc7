import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import type { FeedPost } from './types';

export const feedKey = (orgId: string | undefined) => ['feed', orgId] as const;

const FEED_SELECT =
  '*, author:profiles!posts_author_id_fkey(full_name), classes(name), post_media(*), post_acknowledgements(user_id), post_reactions(user_id, emoji)';

/** The newest 50 published updates of the workspace that the backend lets this user read. */
export async function fetchFeed(orgId: string): Promise<FeedPost[]> {
  const { data, error } = await supabase()
    .from('posts')
    .select(FEED_SELECT)
    .eq('org_id', orgId)
    .is('deleted_at', null)
    .lte('published_at', new Date().toISOString())
    .order('published_at', { ascending: false })
    .limit(50);
  if (error) throw error;
  return (data ?? []) as FeedPost[];
}

export function useFeed(orgId: string | undefined) {
  return useQuery({ queryKey: feedKey(orgId), queryFn: () => fetchFeed(orgId!), enabled: !!orgId });
}
