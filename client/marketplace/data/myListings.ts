import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import type { PostgrestError } from '@supabase/supabase-js';
import { supabase } from '../../core/connection';
import { useAuth } from '../../core/identity';
import { coverPath, listingFilePath } from '../shared/rules';
import type { Listing } from '../shared/types';
import { LISTING_SELECT } from './listings';

export function useMyListings() {
  const userId = useAuth().user?.id;
  return useQuery({
    queryKey: ['my-listings', userId],
    enabled: !!userId,
    queryFn: async (): Promise<Listing[]> => {
      const { data, error } = await supabase()
        .from('listings')
        .select(LISTING_SELECT)
        .eq('seller_id', userId!)
        .order('updated_at', { ascending: false });
      if (error) throw error;
      return (data ?? []) as Listing[];
    },
  });
}

export interface ListingForm {
  id?: string | null;
  title: string;
  description: string;
  kind: string;
  priceCents: number;
  gradeBands: string[];
  goalAreas: string[];
}

export function useSaveListing() {
  const userId = useAuth().user?.id;
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (form: ListingForm): Promise<string> => {
      const record = {
        title: form.title.trim(),
        description: form.description.trim(),
        kind: form.kind,
        price_cents: form.priceCents,
        grade_bands: form.gradeBands,
        goal_areas: form.goalAreas,
      };
      const db = supabase().from('listings');
      const answer: { data: { id: string } | null; error: PostgrestError | null } = form.id
        ? await db.update(record).eq('id', form.id).select('id').single()
        : await db.insert({ ...record, seller_id: userId, status: 'draft' }).select('id').single();
      if (answer.error) throw answer.error;
      return answer.data!.id;
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['my-listings'] }),
  });
}

export function useSubmitListing() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (id: string) => {
      const { error } = await supabase().from('listings').update({ status: 'published' }).eq('id', id);
      if (error) throw error;
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['my-listings'] }),
  });
}

export function useSetListed() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ id, listed }: { id: string; listed: boolean }) => {
      const { error } = await supabase()
        .from('listings')
        .update({ status: listed ? 'published' : 'draft' })
        .eq('id', id);
      if (error) throw error;
    },
    onSuccess: async (_data, { id }) => {
      await queryClient.invalidateQueries({ queryKey: ['my-listings'] });
      await queryClient.invalidateQueries({ queryKey: ['listing', id] });
      await queryClient.invalidateQueries({ queryKey: ['listings'] });
    },
  });
}

export interface UploadedFile {
  listingId: string;
  name: string;
  type: string;
  body: Blob | ArrayBuffer;
  isPreview?: boolean;
}

const byteLength = (body: Blob | ArrayBuffer) => (body instanceof Blob ? body.size : body.byteLength);

export function useUploadListingFile() {
  const userId = useAuth().user?.id;
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ listingId, name, type, body, isPreview = false }: UploadedFile) => {
      const path = listingFilePath(userId!, listingId, name);
      const contentType = type || 'application/octet-stream';
      const stored = await supabase()
        .storage.from('marketplace-files')
        .upload(path, body, { contentType, upsert: false });
      if (stored.error) throw stored.error;
      const { error } = await supabase().from('listing_files').insert({
        listing_id: listingId,
        storage_path: path,
        filename: name,
        mime_type: contentType,
        size_bytes: byteLength(body),
        is_preview: isPreview,
      });
      if (error) throw error;
    },
    onSuccess: (_data, { listingId }) => queryClient.invalidateQueries({ queryKey: ['listing', listingId] }),
  });
}

export function useDeleteListingFile() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ fileId, path }: { listingId: string; fileId: string; path: string }) => {
      const { error } = await supabase().from('listing_files').delete().eq('id', fileId);
      if (error) throw error;
      // The record is gone; a leftover stored file is harmless.
      await supabase().storage.from('marketplace-files').remove([path]).catch(() => undefined);
    },
    onSuccess: (_data, { listingId }) => queryClient.invalidateQueries({ queryKey: ['listing', listingId] }),
  });
}

export function useUploadCover() {
  const userId = useAuth().user?.id;
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ listingId, oldPath, name, type, body }: UploadedFile & { oldPath: string | null }) => {
      const path = coverPath(userId!, listingId, name);
      const stored = await supabase()
        .storage.from('marketplace-covers')
        .upload(path, body, { contentType: type || 'image/png', upsert: false });
      if (stored.error) throw stored.error;
      const { error } = await supabase().from('listings').update({ cover_path: path }).eq('id', listingId);
      if (error) throw error;
      if (oldPath) await supabase().storage.from('marketplace-covers').remove([oldPath]).catch(() => undefined);
    },
    onSuccess: async (_data, { listingId }) => {
      await queryClient.invalidateQueries({ queryKey: ['listing', listingId] });
      await queryClient.invalidateQueries({ queryKey: ['my-listings'] });
    },
  });
}

export function useDeleteListing() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ id, filePaths, coverPath }: { id: string; filePaths: string[]; coverPath: string | null }) => {
      const { error } = await supabase().from('listings').delete().eq('id', id);
      if (error) throw error;
      const storage = supabase().storage;
      if (filePaths.length > 0) await storage.from('marketplace-files').remove(filePaths).catch(() => undefined);
      if (coverPath) await storage.from('marketplace-covers').remove([coverPath]).catch(() => undefined);
    },
    onSuccess: () => queryClient.invalidateQueries({ queryKey: ['my-listings'] }),
  });
}
