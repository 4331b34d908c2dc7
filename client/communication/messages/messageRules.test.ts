import { describe, expect, it } from 'vitest';
import { conversationCandidates, preselected } from './new-conversation/candidates';
import { conversationSubtitle, conversationTitle, isUnread, needsOnDemandTranslation, nextSensitivity } from './conversationRules';
import type { Conversation, ConversationMember, Message } from './messageTypes';

const member = (user_id: string, full_name: string | null, last_read_at: string | null = null): ConversationMember => ({
  user_id,
  last_read_at,
  profiles: { full_name },
});

const message = (over: Partial<Message> = {}): Message => ({
  id: 'm1',
  conversation_id: 'c1',
  org_id: 'o1',
  sender_id: 'them',
  body: 'Hola',
  sensitivity: 'normal',
  urgent: false,
  is_auto_reply: false,
  source_language: 'es',
  translations: null,
  created_at: '2026-12-16T10:00:00Z',
  edited_at: null,
  deleted_at: null,
  ...over,
});

describe('conversationTitle', () => {
  const others = ['Ana', 'Sam', 'Lu', 'Bo', 'Kim'].map((n) => member(n, n));
  it.each([
    ['a title wins', { title: 'Plans', conversation_members: others }, 'Plans'],
    ['two others', { title: null, conversation_members: [member('me', 'Me'), ...others.slice(0, 2)] }, 'Ana & Sam'],
    ['five others', { title: null, conversation_members: others }, 'Ana, Sam +3'],
    ['an unnamed other', { title: null, conversation_members: [member('x', null)] }, 'Someone'],
    ['nobody else', { title: null, conversation_members: [member('me', 'Me')] }, ''],
  ])('%s', (_why, conversation, expected) => {
    expect(conversationTitle(conversation, 'me')).toBe(expected);
  });
});

describe('unread', () => {
  it.each([
    ['no message', null, [member('me', 'Me')], false],
    ['my own newest message', message({ sender_id: 'me' }), [member('me', 'Me')], false],
    ['my own auto-reply answering a family', message({ sender_id: 'me', is_auto_reply: true }), [member('me', 'Me')], true],
    ['someone else, never read', message(), [member('me', 'Me')], true],
    ['someone else, read before it', message(), [member('me', 'Me', '2026-12-16T09:00:00Z')], true],
    ['someone else, read at it', message(), [member('me', 'Me', '2026-12-16T10:00:00Z')], false],
    ['not a member', message(), [], true],
  ])('%s', (_why, last, members, expected) => {
    expect(isUnread(last, members, 'me')).toBe(expected);
  });
});

describe('list preview', () => {
  const tr = (text: string, values?: Record<string, string | number>) =>
    text.replace(/\{(\w+)\}/g, (_m, key: string) => String(values?.[key] ?? ''));
  const conversation = (last: Message | null, extra: Partial<Conversation> = {}): Conversation => ({
    id: 'c1',
    org_id: 'o1',
    kind: 'family',
    title: null,
    student_id: 's1',
    last_message_at: null,
    conversation_members: [],
    students: { first_name: 'Maya', preferred_name: null },
    last,
    unread: false,
    ...extra,
  });
  it.each([
    ['a stored translation for the reader', message({ translations: { en: 'Hello' } }), 'About Maya · Hello'],
    ['my own message with its body', message({ sender_id: 'me', source_language: 'en', body: 'Hi' }), 'About Maya · You: Hi'],
    ['a protected message never shows text', message({ body: null, sensitivity: 'medical' }), 'About Maya · Medical message'],
    ['a removed message', message({ body: null, deleted_at: '2026-12-16T11:00:00Z' }), 'About Maya · Message removed'],
    ['no message', null, 'About Maya · No messages yet'],
  ])('%s', (_why, last, expected) => {
    expect(conversationSubtitle(conversation(last), 'me', 'en', tr)).toBe(expected);
  });
  it('a staff conversation without a student', () => {
    expect(conversationSubtitle(conversation(null, { kind: 'staff', students: null }), 'me', 'en', tr)).toBe(
      'Staff · No messages yet',
    );
  });
});

describe('composer and translation rules', () => {
  it('three presses of the lock return to normal', () => {
    expect(nextSensitivity(nextSensitivity(nextSensitivity('normal')))).toBe('normal');
  });
  it.each([
    ['another language, nothing stored', message(), true],
    ['stored already', message({ translations: { en: 'Hello' } }), false],
    ['my own', message({ sender_id: 'me' }), false],
    ['protected', message({ sensitivity: 'iep', body: null }), false],
    ['same language', message({ source_language: 'en' }), false],
    ['removed', message({ deleted_at: '2026-12-16T11:00:00Z' }), false],
  ])('on-demand translation: %s', (_why, m, expected) => {
    expect(needsOnDemandTranslation(m, 'me', 'en')).toBe(expected);
  });
});

describe('candidates', () => {
  const tr = (t: string) => t;
  const guardians = [
    { user_id: 'mom', relationship: 'mother', access_restricted: false, profiles: { full_name: 'Rosa' } },
    { user_id: 'dad', relationship: 'parent', access_restricted: true, profiles: { full_name: 'Tom' } },
  ];
  const team = [
    { user_id: 'cm', scope: 'full', profiles: { full_name: 'Cara' } },
    { user_id: 'pt', scope: 'services', profiles: null },
  ];
  it('staff: the restricted guardian is absent and the other preselected', () => {
    const list = conversationCandidates(guardians, team, 'cm', tr);
    expect(list.map((c) => [c.userId, c.role])).toEqual([
      ['mom', 'Mother'],
      ['pt', 'Service provider'],
    ]);
    expect(preselected(list, true)).toEqual(['mom']);
  });
  it('a family: the co-guardian and the team, only full scope preselected', () => {
    const list = conversationCandidates(guardians, team, 'mom', tr);
    expect(list.map((c) => c.name)).toEqual(['Cara', 'Staff']);
    expect(preselected(list, false)).toEqual(['cm']);
  });
});
