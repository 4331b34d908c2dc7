import type { PostgrestError } from '@supabase/supabase-js';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';
import type { PreparedImage } from './prepareImage';
import { expectChanged } from '../../core/writes/expectChanged';

type RpcAnswer = { data: unknown; error: PostgrestError | null };

export interface MediaEntry {
  path: string;
  mime: 'image/jpeg';
  width: number;
  height: number;
}

/** Uploads a prepared photo under a fresh name in the class's folder; answers its path. */
export async function uploadPostImage(orgId: string, classId: string, image: PreparedImage): Promise<string> {
  const path = `${orgId}/${classId}/${crypto.randomUUID()}.jpg`;
  const bytes = await (await fetch(image.uri)).blob();
  const { error } = await supabase()
    .storage.from('post-media')
    .upload(path, bytes, { contentType: 'image/jpeg', upsert: false });
  if (error) throw error;
  return path;
}

export interface NewPost {
  classId: string;
  kind: string;
  body: string;
  title: string | null;
  audience: 'class' | 'tagged';
  taggedStudentIds: string[];
  media: MediaEntry[];
  requireAck: boolean;
  noStudentsPictured?: boolean;
  publishAt: Date | null;
}

export function useCreatePost() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (post: NewPost): Promise<string> => {
      const answer: RpcAnswer = await supabase().rpc('create_post', {
        p_class: post.classId,
        p_kind: post.kind,
        p_body: post.body,
        ...(post.title ? { p_title: post.title } : {}),
        p_audience: post.audience,
        p_tagged: post.taggedStudentIds,
        p_media: post.media,
        p_require_ack: post.requireAck,
        p_no_students_pictured: post.noStudentsPictured ?? false,
        ...(post.publishAt ? { p_publish_at: post.publishAt.toISOString() } : {}),
      });
      if (answer.error) throw answer.error;
      const id = answer.data as string;
      // Tells the server the update exists (it translates ahead); its outcome is not awaited.
      void supabase()
        .functions.invoke('on-content', { body: { postId: id } })
        .catch(() => undefined);
      return id;
    },
    onSuccess: () =>
      Promise.all([
        queryClient.invalidateQueries({ queryKey: ['feed'] }),
        queryClient.invalidateQueries({ queryKey: ['scheduled-posts'] }),
        queryClient.invalidateQueries({ queryKey: ['family-reach'] }),
      ]),
  });
}

export interface ScheduledPost {
  id: string;
  kind: string;
  title: string | null;
  body: string;
  audience: 'class' | 'tagged';
  published_at: string;
  class_id: string;
  classes: { name: string } | null;
}

export function useScheduledPosts(orgId: string | undefined, enabled = true) {
  const userId = useAuth().session?.user.id;
  return useQuery({
    queryKey: ['scheduled-posts', orgId, userId],
    enabled: !!orgId && !!userId && enabled,
    queryFn: async () => {
      const { data, error } = await supabase()
        .from('posts')
        .select('id, kind, title, body, audience, published_at, class_id, classes(name)')
        .eq('org_id', orgId!)
        .eq('author_id', userId!)
        .is('deleted_at', null)
        .gt('published_at', new Date().toISOString())
        .order('published_at', { ascending: true });
      if (error) throw error;
      return (data ?? []) as unknown as ScheduledPost[];
    },
  });
}

export function useCancelScheduledPost() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (postId: string) => {
      await expectChanged(
        supabase().from('posts').update({ deleted_at: new Date().toISOString() }, { count: 'exact' }).eq('id', postId),
      );
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['scheduled-posts'] }),
  });
}
