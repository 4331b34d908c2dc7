/** One stored translation set: language code → body, "title:" + code → title. */
export type Translations = Record<string, string>;

export type PostKind = 'update' | 'announcement' | 'urgent' | 'daily_report' | 'praise';

export interface PostMedia {
  id: string;
  post_id: string;
  storage_path: string;
  mime: string;
  width: number;
  height: number;
  position: number;
}

/** A row of the feed, with what it embeds. */
export interface FeedPost {
  id: string;
  org_id: string;
  class_id: string;
  author_id: string | null;
  kind: string;
  title: string | null;
  body: string;
  audience: 'class' | 'tagged';
  require_ack: boolean;
  published_at: string;
  deleted_at: string | null;
  source_language: string;
  translations: Translations | null;
  author: { full_name: string | null } | null;
  classes: { name: string } | null;
  post_media: PostMedia[];
  post_acknowledgements: { user_id: string }[];
  post_reactions: { user_id: string; emoji: string }[];
  [column: string]: unknown;
}

export interface PostReach {
  post_id: string;
  families: number;
  seen: number;
}
