// What the signed-in frame needs from this feature before any of its screens load. It is kept
// apart from index.ts, which the route table loads on demand, so that the first screen's
// JavaScript does not carry the whole feature.
export { useUnreadConversations } from './messages/conversations/useUnreadConversations';
