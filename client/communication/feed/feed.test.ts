import { describe, expect, it } from 'vitest';
import { feedClasses, greeting, postBadge, postTranslation, reactionChips } from './feedRules';
import { unreported } from './postOperations';
import type { FeedPost } from './types';

function post(fields: Partial<FeedPost>): FeedPost {
  return {
    id: 'p1',
    org_id: 'o',
    class_id: 'c1',
    author_id: 'teacher',
    kind: 'update',
    title: null,
    body: 'Hello',
    audience: 'class',
    require_ack: false,
    published_at: '2026-12-01T10:00:00Z',
    deleted_at: null,
    source_language: 'en',
    translations: null,
    author: { full_name: 'Tess Teacher' },
    classes: { name: 'Room 12' },
    post_media: [],
    post_acknowledgements: [],
    post_reactions: [],
    ...fields,
  };
}

describe('post badges', () => {
  it.each([
    ['daily_report', 'tagged', false, 'Just for you', 'primary'],
    ['daily_report', 'tagged', true, 'Daily report', 'warning'],
    ['praise', 'tagged', false, 'Positive note', 'success'],
    ['urgent', 'class', false, 'Urgent', 'danger'],
    ['mystery', 'class', true, 'Class update', 'neutral'],
  ])('%s to %s (staff %s) reads %s', (kind, audience, staff, label, tone) => {
    expect(postBadge(kind, audience, staff)).toMatchObject({ label, tone });
  });
});

describe('translation on a card', () => {
  it('uses a stored body translation, keeps the original title and fetches nothing', () => {
    const shown = postTranslation(
      post({ source_language: 'es', title: 'Hola', translations: { en: 'Hi' } }),
      'en',
      undefined,
    );
    expect(shown).toMatchObject({ needs: true, fetch: false, title: 'Hola', known: { en: 'Hi' } });
  });
  it('fetches when nothing is stored for the reader, and the fetched title wins', () => {
    const p = post({ title: 'Trip' });
    expect(postTranslation(p, 'es', undefined).fetch).toBe(true);
    expect(postTranslation(p, 'es', { 'title:es': 'Excursión', es: 'Hola' }).title).toBe('Excursión');
  });
  it('never asks when the reader reads the source language', () => {
    expect(postTranslation(post({}), 'en', undefined)).toMatchObject({ needs: false, fetch: false });
  });
});

describe('feed rules', () => {
  it('shows staff only used reactions, families all five, marking the reader’s own', () => {
    const p = post({
      post_reactions: [
        { user_id: 'me', emoji: '👍' },
        { user_id: 'x', emoji: '👍' },
      ],
    });
    expect(reactionChips(p, 'me', true)).toEqual([{ emoji: '👍', count: 2, active: true }]);
    expect(reactionChips(p, 'x', false).map((c) => c.count)).toEqual([0, 2, 0, 0, 0]);
  });
  it('lists classes in order of first appearance', () => {
    const rows = [
      post({ class_id: 'b', classes: { name: 'B' } }),
      post({ class_id: 'a', classes: null }),
      post({ class_id: 'b' }),
    ];
    expect(feedClasses(rows)).toEqual([
      { id: 'b', name: 'B' },
      { id: 'a', name: '' },
    ]);
  });
  it('greets by the hour with the first name', () => {
    expect(greeting(9, 'Ana María López')).toEqual({ text: 'Good morning, {name}', name: 'Ana' });
    expect(greeting(16, null)).toEqual({ text: 'Good afternoon' });
    expect(greeting(17, '')).toEqual({ text: 'Good evening' });
  });
  it('reports only ids not reported yet, so a failed report can be retried', () => {
    const reported = new Set(['a']);
    expect(unreported(['a', 'b', 'c'], reported)).toEqual(['b', 'c']);
  });
});
