// Inserts, upserts, updates and deletes as the client makes them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { anonClient } from './helpers.mjs';

const db = anonClient();
const ADA = '00000000-0000-0000-0000-000000000001';

test('insert returning one row, several rows with columns, and defaults for missing keys', async () => {
  const one = await db.from('ct_students').insert({ name: 'Ines' }).select('id, name').single();
  assert.equal(one.error, null);
  assert.equal(one.status, 201);
  assert.equal(one.data.name, 'Ines');

  const plain = await db.from('ct_students').insert({ name: 'Jon' });
  assert.equal(plain.error, null);
  assert.equal(plain.status, 201);
  assert.equal(plain.data, null);

  const rows = [{ title: 'Bulk one', author_id: ADA }, { title: 'Bulk two', author_id: ADA, body: 'given' }];
  const kept = await db.from('ct_posts').insert(rows, { defaultToNull: false }).select('title, body, status');
  assert.equal(kept.error, null);
  assert.deepEqual(kept.data, [
    { title: 'Bulk one', body: '', status: 'open' },
    { title: 'Bulk two', body: 'given', status: 'open' },
  ]);

  // Without missing=default an absent key is null, which this NOT NULL column refuses.
  const nulls = await db.from('ct_posts').insert(rows).select('id');
  assert.equal(nulls.error.code, '23502');
  assert.equal(nulls.status, 400);
});

test('update and delete with representation and an exact count', async () => {
  const created = await db.from('ct_students').insert([{ name: 'Kim' }, { name: 'Lou' }]).select('id');
  const ids = created.data.map((row) => row.id);

  const updated = await db.from('ct_students').update({ name: 'Kim Two' }).eq('id', ids[0]).select();
  assert.equal(updated.error, null);
  assert.deepEqual(updated.data, [{ id: ids[0], name: 'Kim Two' }]);

  const removed = await db.from('ct_students').delete({ count: 'exact' }).in('id', ids);
  assert.equal(removed.error, null);
  assert.equal(removed.count, 2);

  const gone = await db.from('ct_students').select('id').in('id', ids);
  assert.deepEqual(gone.data, []);
});

test('upsert merges or ignores duplicates', async () => {
  const created = await db.from('ct_students').insert({ name: 'Max' }).select('id').single();
  const id = created.data.id;

  const merged = await db.from('ct_students').upsert({ id, name: 'Max Merged' }, { onConflict: 'id' }).select();
  assert.deepEqual(merged.data, [{ id, name: 'Max Merged' }]);

  const ignored = await db
    .from('ct_students')
    .upsert([{ id, name: 'Ignored' }], { ignoreDuplicates: true })
    .select();
  assert.deepEqual(ignored.data, []);
  const still = await db.from('ct_students').select('name').eq('id', id).single();
  assert.equal(still.data.name, 'Max Merged');
});

test('a write under single() that hits several rows is refused and rolled back', async () => {
  const result = await db.from('ct_students').update({ name: 'Everyone' }).gt('id', 0).select().single();
  assert.equal(result.status, 406);
  assert.equal(result.error.code, 'PGRST116');
  const unchanged = await db.from('ct_students').select('id').eq('name', 'Everyone');
  assert.deepEqual(unchanged.data, []);
});

test('constraint violations map to their statuses', async () => {
  const duplicate = await db.from('ct_students').insert({ id: 1, name: 'Dup' });
  assert.equal(duplicate.status, 409);
  assert.equal(duplicate.error.code, '23505');

  const orphan = await db.from('ct_posts').insert({ title: 'x', author_id: '00000000-0000-0000-0000-0000000000ff' });
  assert.equal(orphan.status, 409);
  assert.equal(orphan.error.code, '23503');
});
