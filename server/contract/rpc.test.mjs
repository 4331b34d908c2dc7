// Functions called by name with named arguments, in every result shape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { anonClient } from './helpers.mjs';

const db = anonClient();

test('result shapes: scalar, default argument, json, set of rows, set of scalars, table, composite, void', async () => {
  assert.deepEqual((await db.rpc('ct_add', { p_a: 2, p_b: 5 })).data, 7);
  assert.deepEqual((await db.rpc('ct_add', { p_a: 2 })).data, 3);
  assert.deepEqual((await db.rpc('ct_whoami')).data, { uid: null, role: 'anon' });
  assert.deepEqual((await db.rpc('ct_titles')).data.slice(0, 2), ['Field trip', 'Reading list']);
  assert.deepEqual((await db.rpc('ct_class_sizes')).data, [
    { class_name: 'Maths', students: 1 },
    { class_name: 'Reading', students: 2 },
  ]);
  assert.equal((await db.rpc('ct_post', { p_id: 1 })).data.title, 'Field trip');

  const nothing = await db.rpc('ct_touch', { p_note: 'x' });
  assert.equal(nothing.error, null);
  assert.equal(nothing.status, 204);
  assert.equal(nothing.data, null);
});

test('filters, order, embeds and single() apply to set-returning functions', async () => {
  const rows = await db
    .rpc('ct_posts_with_status', { p_status: 'open' })
    .select('title, author:ct_people!ct_posts_author_id_fkey(full_name)')
    .eq('class_id', 2);
  assert.equal(rows.error, null);
  assert.deepEqual(rows.data, [{ title: 'Maths quiz', author: { full_name: 'Ben Parent' } }]);

  const one = await db.rpc('ct_posts_with_status', { p_status: 'draft' }).select('title').single();
  assert.deepEqual(one.data, { title: 'Parent evening' });

  const viaGet = await db.rpc('ct_add', { p_a: 40, p_b: 2 }, { get: true });
  assert.equal(viaGet.data, 42);
});

test('errors: a refusal meant for the user, an unknown function, unknown arguments', async () => {
  const refused = await db.rpc('ct_refuse', { p_message: 'No seats left' });
  assert.equal(refused.status, 400);
  assert.equal(refused.error.code, 'P0001');
  assert.equal(refused.error.message, 'No seats left');

  for (const [name, args] of [['ct_missing', {}], ['ct_add', { p_x: 1 }], ['ct_add', {}]]) {
    const result = await db.rpc(name, args);
    assert.equal(result.status, 404, name);
    assert.equal(result.error.code, 'PGRST202');
  }
});
