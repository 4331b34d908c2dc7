import type { FeedPost, Translations } from './types';

export const REACTIONS = ['❤️', '👍', '🎉', '😊', '👏'] as const;

type Tone = 'neutral' | 'primary' | 'danger' | 'warning' | 'success';
export type KindIcon = 'megaphone' | 'warning' | 'star' | null;

const KINDS: Record<string, { label: string; tone: Tone; icon: KindIcon }> = {
  update: { label: 'Class update', tone: 'neutral', icon: null },
  announcement: { label: 'Announcement', tone: 'primary', icon: 'megaphone' },
  urgent: { label: 'Urgent', tone: 'danger', icon: 'warning' },
  daily_report: { label: 'Daily report', tone: 'warning', icon: null },
  praise: { label: 'Positive note', tone: 'success', icon: 'star' },
};

/** The badge a card shows: the kind's, or "Just for you" for a family's private update. */
export function postBadge(kind: string, audience: string, readerIsStaff: boolean) {
  const shown = KINDS[kind] ?? KINDS.update;
  if (!readerIsStaff && audience === 'tagged' && kind !== 'praise') {
    return { label: 'Just for you', tone: 'primary' as Tone, icon: shown.icon };
  }
  return shown;
}

/** The greeting above the title, by the device's hour, with the first name when known. */
export function greeting(hour: number, fullName: string | null | undefined): { text: string; name?: string } {
  const text = hour < 12 ? 'Good morning' : hour < 17 ? 'Good afternoon' : 'Good evening';
  const name = (fullName ?? '').trim().split(' ')[0];
  return name ? { text: `${text}, {name}`, name } : { text };
}

/** The feed's classes in order of first appearance. */
export function feedClasses(posts: FeedPost[]): { id: string; name: string }[] {
  const seen = new Map<string, string>();
  for (const post of posts) {
    if (!seen.has(post.class_id)) seen.set(post.class_id, post.classes?.name ?? '');
  }
  return [...seen].map(([id, name]) => ({ id, name }));
}

/** What a card needs for translation: whether to fetch, the known translations and the title. */
export function postTranslation(post: FeedPost, readerLanguage: string, fetched: Translations | undefined) {
  const needs = post.source_language !== readerLanguage && (!!post.title || !!post.body);
  const stored = post.translations ?? {};
  const known: Translations = { ...stored, ...(fetched ?? {}) };
  const fetch = needs && stored[readerLanguage] === undefined && stored[`title:${readerLanguage}`] === undefined;
  const titled = needs ? known[`title:${readerLanguage}`] : undefined;
  return { needs, fetch, known, title: titled ?? post.title };
}

/** Per emoji: how many reacted and whether the reader did; staff see only used ones. */
export function reactionChips(post: FeedPost, userId: string | undefined, readerIsStaff: boolean) {
  return REACTIONS.map((emoji) => {
    const rows = post.post_reactions.filter((r) => r.emoji === emoji);
    return { emoji, count: rows.length, active: rows.some((r) => r.user_id === userId) };
  }).filter((chip) => !readerIsStaff || chip.count > 0);
}
