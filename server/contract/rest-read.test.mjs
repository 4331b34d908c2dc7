// Reads as the client's screens make them, through the real library.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { anonClient } from './helpers.mjs';

const db = anonClient();

test('embeds with alias and hint, !inner filtered by an embedded column, multi-column order', async () => {
  const { data, error } = await db
    .from('ct_posts')
    .select('id, title, author:ct_people!ct_posts_author_id_fkey(full_name), ct_classes!inner(name)')
    .eq('ct_classes.name', 'Reading')
    .order('due_at', { ascending: true, nullsFirst: false })
    .order('id', { ascending: false });
  assert.equal(error, null);
  assert.deepEqual(data, [
    { id: 1, title: 'Field trip', author: { full_name: 'Ada Teacher' }, ct_classes: { name: 'Reading' } },
    { id: 2, title: 'Reading list', author: { full_name: 'Ada Teacher' }, ct_classes: { name: 'Reading' } },
  ]);
});

test('a normal embed keeps its parents when an embedded filter empties it', async () => {
  const { data, error } = await db
    .from('ct_posts')
    .select('id, ct_classes(name)')
    .eq('ct_classes.name', 'Maths')
    .in('id', [1, 3])
    .order('id');
  assert.equal(error, null);
  assert.deepEqual(data, [
    { id: 1, ct_classes: null },
    { id: 3, ct_classes: { name: 'Maths' } },
  ]);
});

test('one-to-many and many-to-many embeds, and (count)', async () => {
  const { data, error } = await db
    .from('ct_classes')
    .select('name, ct_enrollments(count), ct_students(name), ct_posts(title)')
    .order('name')
    .order('name', { referencedTable: 'ct_students', ascending: false });
  assert.equal(error, null);
  assert.deepEqual(data[0], {
    name: 'Maths',
    ct_enrollments: [{ count: 1 }],
    ct_students: [{ name: 'Eve' }],
    ct_posts: [{ title: 'Maths quiz' }],
  });
  assert.deepEqual(data[1].ct_enrollments, [{ count: 2 }]);
  assert.deepEqual(data[1].ct_students, [{ name: 'Dan' }, { name: 'Cleo' }]);
});

test('or with ilike, websearch text search, and the other filters', async () => {
  const cases = [
    [(q) => q.or('status.eq.draft,title.ilike.%quiz%'), ['Maths quiz', 'Parent evening']],
    [(q) => q.textSearch('search', 'cats dogs', { type: 'websearch', config: 'english' }), ['Reading list']],
    [(q) => q.is('due_at', null), ['Reading list', 'Parent evening']],
    [(q) => q.not('due_at', 'is', null), ['Field trip', 'Maths quiz']],
    [(q) => q.gt('score', 1).lte('score', 3), ['Field trip']],
    [(q) => q.neq('status', 'open'), ['Reading list', 'Parent evening']],
    [(q) => q.in('title', ['Field trip', 'a,b', 'Maths quiz']), ['Field trip', 'Maths quiz']],
    [(q) => q.match({ status: 'open', class_id: 2 }), ['Maths quiz']],
    [(q) => q.contains('tags', ['science']), ['Field trip']],
    [(q) => q.eq('meta->>room', 'B2'), ['Reading list']],
    [(q) => q.like('title', '%evening'), ['Parent evening']],
  ];
  for (const [filter, expected] of cases) {
    const { data, error } = await filter(db.from('ct_posts').select('title')).order('id');
    assert.equal(error, null);
    assert.deepEqual(data.map((row) => row.title), expected);
  }
});

test('range with an exact count, and a head request that only counts', async () => {
  const page = await db.from('ct_posts').select('id', { count: 'exact' }).order('id').range(1, 2);
  assert.equal(page.error, null);
  assert.deepEqual(page.data, [{ id: 2 }, { id: 3 }]);
  assert.equal(page.count, 4);

  const head = await db.from('ct_posts').select('*', { count: 'exact', head: true }).eq('status', 'open');
  assert.equal(head.error, null);
  assert.equal(head.data, null);
  assert.equal(head.count, 2);

  const none = await db.from('ct_posts').select('id', { count: 'exact' }).eq('status', 'gone');
  assert.deepEqual(none.data, []);
  assert.equal(none.count, 0);
});

test('single and maybeSingle', async () => {
  const one = await db.from('ct_posts').select('title').eq('id', 1).single();
  assert.deepEqual(one, { ...one, error: null, data: { title: 'Field trip' } });

  const missing = await db.from('ct_posts').select('title').eq('id', 999).single();
  assert.equal(missing.status, 406);
  assert.equal(missing.error.code, 'PGRST116');

  const many = await db.from('ct_posts').select('title').single();
  assert.equal(many.error.code, 'PGRST116');

  const maybe = await db.from('ct_posts').select('title').eq('id', 999).maybeSingle();
  assert.equal(maybe.error, null);
  assert.equal(maybe.data, null);
});
