import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';
import { LISTING_SELECT } from '../data/listings';
import type { Listing } from '../shared/types';
import type { ModerationReport, ReportTarget } from './moderationTypes';

export interface NewReport {
  targetType: string;
  targetId: string;
  reason: string;
  details: string;
}

/** Sends a report; a second report of the same thing counts as sent. */
export function useReport() {
  const userId = useAuth().user?.id;
  return useMutation({
    mutationFn: async ({ targetType, targetId, reason, details }: NewReport) => {
      const { error } = await supabase()
        .from('moderation_reports')
        .insert({
          reporter_id: userId,
          target_type: targetType,
          target_id: targetId,
          reason,
          details: details.trim() || null,
        });
      if (error && error.code !== '23505') throw error;
    },
  });
}

export function useIsModerator() {
  const userId = useAuth().user?.id;
  return useQuery({
    queryKey: ['is-moderator', userId],
    enabled: !!userId,
    queryFn: async () => {
      const answer = await supabase().rpc('am_i_moderator');
      if (answer.error) throw answer.error;
      return !!answer.data;
    },
  });
}

export function useReviewQueue(enabled: boolean) {
  return useQuery({
    queryKey: ['review-queue'],
    enabled,
    queryFn: async () => {
      const { data, error } = await supabase()
        .from('listings')
        .select(LISTING_SELECT)
        .eq('status', 'pending_review')
        .order('updated_at', { ascending: true });
      if (error) throw error;
      return (data ?? []) as Listing[];
    },
  });
}

export function useModerateListing() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: async ({ id, approve, note }: { id: string; approve: boolean; note?: string }) => {
      const change = approve
        ? { status: 'published', published_at: new Date().toISOString(), review_note: null }
        : { status: 'removed', review_note: note?.trim() || null };
      const { error } = await supabase().from('listings').update(change).eq('id', id);
      if (error) throw error;
    },
    onSuccess: async () => {
      await Promise.all([
        client.invalidateQueries({ queryKey: ['review-queue'] }),
        client.invalidateQueries({ queryKey: ['listings'] }),
      ]);
    },
  });
}

export function useOpenReports(enabled: boolean) {
  return useQuery({
    queryKey: ['reports'],
    enabled,
    queryFn: async () => {
      const { data, error } = await supabase()
        .from('moderation_reports')
        .select('*')
        .eq('status', 'open')
        .order('created_at', { ascending: true });
      if (error) throw error;
      return (data ?? []) as ModerationReport[];
    },
  });
}

/** What a report is about, or null when it is gone. A failed read stays an error: the screen
 *  must not claim that content was deleted when it merely could not be read. */
export function useReportTarget(targetType: string, targetId: string) {
  return useQuery({
    queryKey: ['report-target', targetType, targetId],
    queryFn: async (): Promise<ReportTarget | null> => {
      const db = supabase();
      if (targetType === 'listing') {
        const { data, error } = await db.from('listings').select('title, description').eq('id', targetId).maybeSingle();
        if (error) throw error;
        return data ? { title: data.title as string, body: data.description as string } : null;
      }
      if (targetType === 'community_post') {
        const { data, error } = await db
          .from('community_posts')
          .select('title, body, author_name')
          .eq('id', targetId)
          .maybeSingle();
        if (error) throw error;
        return data
          ? { title: data.title as string, body: data.body as string, author: data.author_name as string }
          : null;
      }
      if (targetType === 'community_comment') {
        const { data, error } = await db
          .from('community_comments')
          .select('body, author_name')
          .eq('id', targetId)
          .maybeSingle();
        if (error) throw error;
        return data ? { body: data.body as string, author: data.author_name as string } : null;
      }
      const { data, error } = await db
        .from('reviews')
        .select('body, rating, author_name')
        .eq('id', targetId)
        .maybeSingle();
      if (error) throw error;
      return data
        ? {
            title: `${data.rating as number} out of 5 stars`,
            body: (data.body as string | null) ?? undefined,
            author: (data.author_name as string | null) ?? undefined,
          }
        : null;
    },
  });
}

async function removeTarget(targetType: string, targetId: string) {
  const db = supabase();
  if (targetType === 'listing') {
    return db.from('listings').update({ status: 'removed', review_note: 'Removed after a report.' }).eq('id', targetId);
  }
  if (targetType === 'community_post' || targetType === 'community_comment') {
    const table = targetType === 'community_post' ? 'community_posts' : 'community_comments';
    return db.from(table).update({ status: 'removed' }).eq('id', targetId);
  }
  return db.from('reviews').delete().eq('id', targetId);
}

export function useResolveReport() {
  const client = useQueryClient();
  return useMutation({
    mutationFn: async ({
      id,
      targetType,
      targetId,
      remove,
    }: {
      id: string;
      targetType: string;
      targetId: string;
      remove: boolean;
    }) => {
      if (remove) {
        const { error } = await removeTarget(targetType, targetId);
        if (error) throw error;
      }
      const { error } = await supabase()
        .from('moderation_reports')
        .update({ status: remove ? 'actioned' : 'dismissed', resolved_at: new Date().toISOString() })
        .eq('id', id);
      if (error) throw error;
    },
    onSuccess: async () => {
      await Promise.all(
        ['reports', 'listings', 'community'].map((key) => client.invalidateQueries({ queryKey: [key] })),
      );
    },
  });
}
