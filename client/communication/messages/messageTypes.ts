export type Sensitivity = 'normal' | 'iep' | 'medical';

export interface Message {
  id: string;
  conversation_id: string;
  org_id: string;
  sender_id: string | null;
  body: string | null;
  sensitivity: Sensitivity;
  urgent: boolean;
  is_auto_reply: boolean;
  source_language: string;
  translations: Record<string, string> | null;
  created_at: string;
  edited_at: string | null;
  deleted_at: string | null;
}

export interface ConversationMember {
  user_id: string;
  last_read_at: string | null;
  profiles: { full_name: string | null } | null;
}

export interface ConversationRow {
  id: string;
  org_id: string;
  kind: string;
  title: string | null;
  student_id: string | null;
  last_message_at: string | null;
  conversation_members: ConversationMember[];
  students: { first_name: string; preferred_name: string | null } | null;
  [column: string]: unknown;
}

/** A conversation as the list shows it: its newest message and whether it is unread. */
export interface Conversation extends ConversationRow {
  last: Message | null;
  unread: boolean;
}
