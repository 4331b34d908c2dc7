import { useQuery } from '@tanstack/react-query';
import { supabase } from '../../core/connection';

/** Signed URLs (an hour long, reused for 50 minutes) of the bucket's paths, by path. */
export function useSignedUrls(bucket: string, paths: string[]) {
  return useQuery({
    queryKey: ['signed', bucket, paths],
    enabled: paths.length > 0,
    staleTime: 3_000_000,
    queryFn: async () => {
      const { data, error } = await supabase().storage.from(bucket).createSignedUrls(paths, 3600);
      if (error) throw error;
      const urls: Record<string, string> = {};
      for (const entry of data ?? []) {
        if (entry.path && entry.signedUrl) urls[entry.path] = entry.signedUrl;
      }
      return urls;
    },
  });
}
