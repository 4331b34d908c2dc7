import type { Session } from '@supabase/supabase-js';

// Marks "no user id remembered yet", distinct from a remembered signed-out state (null).
const UNKNOWN = Symbol('unknown user');

/**
 * Publishes each session the backend client announces. When the user differs from the one last
 * published, the cache is cleared first, so no screen can read the previous user's data under
 * the new session.
 */
export function createSessionPublisher(clearCache: () => void, publish: (session: Session | null) => void) {
  let rememberedUserId: string | null | typeof UNKNOWN = UNKNOWN;
  return (session: Session | null) => {
    const userId = session?.user.id ?? null;
    if (rememberedUserId !== UNKNOWN && rememberedUserId !== userId) clearCache();
    rememberedUserId = userId;
    publish(session);
  };
}
