import type { RealtimeChannel } from '@supabase/supabase-js';
import { supabase } from './supabase';

/**
 * Joins a live channel once the session's token is settled, and answers the function that leaves
 * it (callable before the join happened). The library hands realtime the session's token a moment
 * after the client is made; a channel joined before that is anonymous and gets nothing.
 * `configure` adds the channel's listeners; the channel is subscribed here.
 */
export function joinLiveChannel(name: string, configure: (channel: RealtimeChannel) => RealtimeChannel): () => void {
  const client = supabase();
  let channel: RealtimeChannel | null = null;
  let left = false;
  void client.realtime.setAuth().finally(() => {
    if (left) return;
    channel = configure(client.channel(name)).subscribe();
  });
  return () => {
    left = true;
    if (channel) void client.removeChannel(channel);
  };
}
