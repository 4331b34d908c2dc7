// What the rest of the client may use of the family-communication features.
export { TranslatedText, type TranslatedTextProps } from './feed/TranslatedText';
export { useOnDemandTranslation, type TranslationTarget } from './feed/useOnDemandTranslation';
export { useConversations, conversationsKey } from './messages/conversations/useConversations';
export { useUnreadConversations } from './messages/conversations/useUnreadConversations';
export { conversationTitle } from './messages/conversationRules';
export { DEFAULT_AUTO_REPLY } from './messages/autoReply';
export type { Conversation, Message } from './messages/messageTypes';

// The screens load on demand, each in its own chunk, so the route table imports them through here.
export const loadConversationsScreen = () => import('./messages/conversations/ConversationsScreen');
export const loadConversationScreen = () => import('./messages/conversation/ConversationScreen');
export const loadNewConversationScreen = () => import('./messages/new-conversation/NewConversationScreen');
