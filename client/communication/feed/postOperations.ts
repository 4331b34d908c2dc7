import type { PostgrestError } from '@supabase/supabase-js';
import { useEffect, useRef } from 'react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';
import type { PostReach } from './types';

export function useAcknowledgePost() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (postId: string) => {
      const { error } = await supabase().rpc('acknowledge_post', { p_post: postId });
      if (error) throw error;
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['feed'] }),
  });
}

export function useToggleReaction() {
  const queryClient = useQueryClient();
  const userId = useAuth().session?.user.id;
  return useMutation({
    mutationFn: async ({ postId, emoji, active }: { postId: string; emoji: string; active: boolean }) => {
      const table = supabase().from('post_reactions');
      const { error } = active
        ? await table.delete().eq('post_id', postId).eq('user_id', userId!).eq('emoji', emoji)
        : await table.insert({ post_id: postId, user_id: userId, emoji });
      if (error) throw error;
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['feed'] }),
  });
}

/** Ids of the list not reported yet; the caller adds them before reporting. */
export function unreported(postIds: string[], reported: Set<string>): string[] {
  return postIds.filter((id) => !reported.has(id));
}

/** Reports each post once as seen on screen; a failed report is retried at the next change. */
export function useMarkPostsSeen(postIds: string[], enabled: boolean) {
  const reported = useRef(new Set<string>());
  const joined = postIds.join(',');
  useEffect(() => {
    if (!enabled) return;
    const fresh = unreported(joined ? joined.split(',') : [], reported.current);
    if (fresh.length === 0) return;
    fresh.forEach((id) => reported.current.add(id));
    void Promise.resolve(supabase().rpc('mark_posts_seen', { p_posts: fresh })).then(
      ({ error }) => {
        if (error) fresh.forEach((id) => reported.current.delete(id));
      },
      () => fresh.forEach((id) => reported.current.delete(id)),
    );
  }, [joined, enabled]);
}

export function usePostReach(postIds: string[], enabled: boolean) {
  return useQuery({
    queryKey: ['post-reach', postIds],
    enabled: enabled && postIds.length > 0,
    staleTime: 60_000,
    queryFn: async () => {
      const answer: { data: unknown; error: PostgrestError | null } = await supabase().rpc('post_reach', {
        p_posts: postIds,
      });
      if (answer.error) throw answer.error;
      const reach: Record<string, PostReach> = {};
      for (const row of (answer.data ?? []) as PostReach[]) reach[row.post_id] = row;
      return reach;
    },
  });
}
