// Names and words of reports: the moderation screen's names are fixed English, the report
// control's texts are translation keys.

export const REPORT_REASONS = [
  { value: 'student_data', label: 'Student information' },
  { value: 'inappropriate', label: 'Inappropriate' },
  { value: 'copyright', label: 'Copied work' },
  { value: 'spam', label: 'Spam' },
  { value: 'other', label: 'Other' },
] as const;

const TARGET_NAMES: Record<string, string> = {
  listing: 'Listing',
  community_post: 'Community post',
  community_comment: 'Community reply',
  review: 'Review',
};

export const targetName = (type: string) => TARGET_NAMES[type] ?? 'Content';

export const reasonLabel = (reason: string) => REPORT_REASONS.find((r) => r.value === reason)?.label ?? reason;

export type ReportWord = 'resource' | 'post' | 'reply' | 'review';

const WORD_TEXTS: Record<ReportWord, { button: string; question: string }> = {
  resource: { button: 'Report this resource', question: 'What’s wrong with this resource?' },
  post: { button: 'Report this post', question: 'What’s wrong with this post?' },
  reply: { button: 'Report this reply', question: 'What’s wrong with this reply?' },
  review: { button: 'Report this review', question: 'What’s wrong with this review?' },
};

/** The report control's button and question for a word (an unknown word reads as "post"). */
export const reportTexts = (what: string) => WORD_TEXTS[what as ReportWord] ?? WORD_TEXTS.post;
