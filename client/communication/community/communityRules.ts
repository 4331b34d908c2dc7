import type { Audience, CommunityPost } from './communityTypes';

export const AUDIENCE_LABELS: Record<Audience, string> = {
  everyone: 'Everyone',
  teachers: 'Educators only',
  parents: 'For families',
};

// Characters that would change the meaning of the search filter (its list separators and
// grouping, the pattern's wildcards and escape, quoting) are searched for as blanks.
const FILTER_SYNTAX = /[%_,()*\\"]/g;

/** The case-insensitive pattern for a search text, or null when there is nothing to search. */
export function searchPattern(search: string): string | null {
  const text = search.trim();
  if (!text) return null;
  return `%${text.replace(FILTER_SYNTAX, ' ')}%`;
}

export const kindLabel = (kind: string) => (kind === 'educator' ? 'Educator' : 'Parent');

export const replyWord = (count: number) => (count === 1 ? 'reply' : 'replies');

export const replyCount = (post: Pick<CommunityPost, 'community_comments'>) => post.community_comments?.[0]?.count ?? 0;

/** Whether the new-post form may be sent. */
export const canPost = (title: string, body: string) => title.trim().length >= 4 && body.trim().length >= 10;

/** The audiences a user may choose, in the order shown ("teachers" only for staff). */
export function audienceChoices(staff: boolean): Audience[] {
  return staff ? ['everyone', 'teachers', 'parents'] : ['everyone', 'parents'];
}

/** The list's filter chips, in the order shown. */
export function filterChoices(staff: boolean): { value: 'all' | Audience; label: string }[] {
  return [
    { value: 'all', label: 'All posts' },
    ...(staff ? [{ value: 'teachers' as const, label: AUDIENCE_LABELS.teachers }] : []),
    { value: 'parents', label: AUDIENCE_LABELS.parents },
    { value: 'everyone', label: AUDIENCE_LABELS.everyone },
  ];
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Whether a route's id can name a post at all (anything else is simply not available). */
export const isPostId = (id: string | undefined): id is string => !!id && UUID.test(id);
