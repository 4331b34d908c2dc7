import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';
import type {
  AudienceFilter,
  CommunityComment,
  CommunityPost,
  CommunityPostDetail,
  NewCommunityPost,
} from './communityTypes';
import { searchPattern } from './communityRules';
import { expectChanged } from '../../core/writes/expectChanged';

// Reads leave out what the backend decides a reader must not see (muted authors, educator-only
// posts for families); the client asks for everything it shows and filters nothing itself.

export interface CommunityFilter {
  audience: AudienceFilter;
  search: string;
}

export async function fetchCommunityPosts(filter: CommunityFilter): Promise<CommunityPost[]> {
  let query = supabase().from('community_posts').select('*, community_comments(count)').eq('status', 'published');
  if (filter.audience !== 'all') query = query.eq('audience', filter.audience);
  const pattern = searchPattern(filter.search);
  if (pattern) query = query.or(`title.ilike.${pattern},body.ilike.${pattern}`);
  const { data, error } = await query.order('created_at', { ascending: false }).limit(50);
  if (error) throw error;
  return (data ?? []) as CommunityPost[];
}

export function useCommunityPosts(filter: CommunityFilter) {
  return useQuery({ queryKey: ['community', 'posts', filter], queryFn: () => fetchCommunityPosts(filter) });
}

export async function fetchCommunityPost(id: string): Promise<CommunityPostDetail> {
  const db = supabase();
  const [post, comments] = await Promise.all([
    db.from('community_posts').select('*').eq('id', id).maybeSingle(),
    db
      .from('community_comments')
      .select('*')
      .eq('post_id', id)
      .eq('status', 'published')
      .order('created_at', { ascending: true }),
  ]);
  if (post.error) throw post.error;
  if (comments.error) throw comments.error;
  return { post: (post.data as CommunityPost | null) ?? null, comments: (comments.data ?? []) as CommunityComment[] };
}

export function useCommunityPost(id: string | undefined) {
  return useQuery({ queryKey: ['community', 'post', id], queryFn: () => fetchCommunityPost(id!), enabled: !!id });
}

function useCommunityMutation<T, R>(run: (input: T, userId: string | undefined) => Promise<R>) {
  const client = useQueryClient();
  const userId = useAuth().user?.id;
  return useMutation({
    mutationFn: (input: T) => run(input, userId),
    onSuccess: () => client.invalidateQueries({ queryKey: ['community'] }),
  });
}

export function useCreateCommunityPost() {
  return useCommunityMutation(async (post: NewCommunityPost, userId) => {
    const { data, error } = await supabase()
      .from('community_posts')
      .insert({
        author_id: userId,
        title: post.title.trim(),
        body: post.body.trim(),
        audience: post.audience,
        tags: post.tags,
      })
      .select('id')
      .single();
    if (error) throw error;
    return data.id as string;
  });
}

export function useDeleteCommunityPost() {
  return useCommunityMutation(async (id: string) => {
    await expectChanged(supabase().from('community_posts').delete({ count: 'exact' }).eq('id', id));
  });
}

export function useAddComment() {
  return useCommunityMutation(async ({ postId, body }: { postId: string; body: string }, userId) => {
    const { error } = await supabase()
      .from('community_comments')
      .insert({ post_id: postId, author_id: userId, body: body.trim() });
    if (error) throw error;
  });
}

export function useDeleteComment() {
  return useCommunityMutation(async (id: string) => {
    await expectChanged(supabase().from('community_comments').delete({ count: 'exact' }).eq('id', id));
  });
}

/** Hides an author's posts and replies from the user (muting twice counts as done). */
export function useSetMuted() {
  return useCommunityMutation(async ({ userId: mutedId, muted }: { userId: string; muted: boolean }, userId) => {
    const table = supabase().from('community_mutes');
    const { error } = muted
      ? await table.insert({ user_id: userId, muted_id: mutedId })
      : await table
          .delete()
          .eq('user_id', userId ?? '')
          .eq('muted_id', mutedId);
    if (error && error.code !== '23505') throw error;
  });
}
