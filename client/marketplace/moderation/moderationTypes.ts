export type ReportTargetType = 'listing' | 'community_post' | 'community_comment' | 'review';

export interface ModerationReport {
  id: string;
  reporter_id: string;
  target_type: string;
  target_id: string;
  reason: string;
  details: string | null;
  status: string;
  resolved_at: string | null;
  created_at: string;
}

export interface ReportTarget {
  title?: string;
  body?: string;
  author?: string;
}
