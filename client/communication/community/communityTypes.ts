export type Audience = 'everyone' | 'teachers' | 'parents';
export type AudienceFilter = 'all' | Audience;

export interface CommunityPost {
  id: string;
  author_id: string;
  author_name: string;
  author_kind: string;
  title: string;
  body: string;
  audience: Audience;
  tags: string[];
  status: string;
  created_at: string;
  community_comments?: { count: number }[];
}

export interface CommunityComment {
  id: string;
  post_id: string;
  author_id: string;
  author_name: string;
  author_kind: string;
  body: string;
  status: string;
  created_at: string;
}

export interface CommunityPostDetail {
  post: CommunityPost | null;
  comments: CommunityComment[];
}

export interface NewCommunityPost {
  title: string;
  body: string;
  audience: Audience;
  tags: string[];
}
