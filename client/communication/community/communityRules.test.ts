import { describe, expect, it } from 'vitest';
import {
  audienceChoices,
  canPost,
  filterChoices,
  isPostId,
  replyCount,
  replyWord,
  searchPattern,
} from './communityRules';

describe('community search', () => {
  it.each([
    ['', null],
    ['   ', null],
    [' IEP meeting ', '%IEP meeting%'],
    ['50% (half)', '%50   half %'],
    ['a,b_c', '%a b c%'],
    ['wild*card \\ "quoted"', '%wild card    quoted %'],
  ])('searching %j looks for %j', (search, pattern) => expect(searchPattern(search)).toBe(pattern));
});

describe('what each person is offered', () => {
  it('only staff get "Educators only", in the list and in the form', () => {
    expect(filterChoices(true).map((c) => c.label)).toEqual([
      'All posts',
      'Educators only',
      'For families',
      'Everyone',
    ]);
    expect(filterChoices(false).map((c) => c.label)).toEqual(['All posts', 'For families', 'Everyone']);
    expect(audienceChoices(true)).toEqual(['everyone', 'teachers', 'parents']);
    expect(audienceChoices(false)).toEqual(['everyone', 'parents']);
  });

  it.each([
    ['abc', '0123456789', false],
    ['abcd', '  123456789  ', false],
    ['  abcd ', '0123456789', true],
  ])('title %j and body %j: Post enabled %s', (title, body, enabled) => expect(canPost(title, body)).toBe(enabled));
});

describe('reply counts and addresses', () => {
  it('counts the embedded replies, none when missing', () => {
    expect([replyCount({ community_comments: [{ count: 1 }] }), replyWord(1)]).toEqual([1, 'reply']);
    expect([replyCount({}), replyWord(0)]).toEqual([0, 'replies']);
  });

  it('only a well-formed id names a post', () => {
    expect(isPostId('0b0e6a48-6a7c-4b43-9a43-2b1f0c6a9d11')).toBe(true);
    expect(['', undefined, 'new', '1 or 1=1', '0b0e6a48-6a7c-4b43-9a43-2b1f0c6a9d1'].map(isPostId)).toEqual([
      false,
      false,
      false,
      false,
      false,
    ]);
  });
});
