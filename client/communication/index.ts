// What the rest of the client may use of the family-communication features.
export { TranslatedText, type TranslatedTextProps } from './feed/TranslatedText';
export { useOnDemandTranslation, type TranslationTarget } from './feed/useOnDemandTranslation';
export { useSignedUrls } from './feed/useSignedUrls';
export { useFeed, feedKey } from './feed/useFeed';
export type { FeedPost, PostReach, Translations } from './feed/types';
export { useCreatePost, uploadPostImage, useScheduledPosts, useCancelScheduledPost } from './composer/postWrites';
export type { NewPost, MediaEntry } from './composer/postWrites';
export { checkMediaConsent, type ConsentInput, type ConsentOutcome } from './composer/checkMediaConsent';
export { prepareImage, type PreparedImage } from './composer/prepareImage';

export { useConversations, conversationsKey } from './messages/conversations/useConversations';
export { useUnreadConversations } from './messages/conversations/useUnreadConversations';
export { conversationTitle } from './messages/conversationRules';
export { DEFAULT_AUTO_REPLY } from './messages/autoReply';
export type { Conversation, Message } from './messages/messageTypes';
export { useLocalizedClassItem } from './signups/useLocalizedClassItem';

// The screens load on demand, each in its own chunk, so the route table imports them through here.
export const loadHomeScreen = () => import('./feed/HomeScreen');
export const loadComposerScreen = () => import('./composer/ComposerScreen');
export const loadConversationsScreen = () => import('./messages/conversations/ConversationsScreen');
export const loadConversationScreen = () => import('./messages/conversation/ConversationScreen');
export const loadNewConversationScreen = () => import('./messages/new-conversation/NewConversationScreen');
export const loadSignupsScreen = () => import('./signups/SignupsScreen');
export const loadNewSignupSheetScreen = () => import('./signups/NewSignupSheetScreen');
export const loadNewConferenceScreen = () => import('./conferences/NewConferenceScreen');
export { useActivityLog, activityKey, fetchActivityLog, type ActivityEntry } from './activity/useActivityLog';
export const loadActivityLogScreen = () => import('./activity/ActivityLogScreen');
export { CommunityFeed } from './community/CommunityFeed';
export {
  useCommunityPosts,
  useCommunityPost,
  useCreateCommunityPost,
  useDeleteCommunityPost,
  useAddComment,
  useDeleteComment,
  useSetMuted,
} from './community/communityData';
export { AUDIENCE_LABELS } from './community/communityRules';
export const loadCommunityPostScreen = () => import('./community/CommunityPostScreen');
export const loadNewCommunityPostScreen = () => import('./community/NewCommunityPostScreen');
