// `velmora-server backup DIR` of a running server and `restore DIR` into a new data directory:
// every table, every sequence and every stored file comes back the same, the restored server
// signs its users in and serves their files, and a restore never writes over data.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after } from 'node:test';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { publishableKey, serverBin } from './helpers.mjs';
import { ownServer } from './own-server.mjs';

const fixtures = new URL('./fixtures/migrations', import.meta.url).pathname;
const folder = join(mkdtempSync(join(tmpdir(), 'velmora-backup-')), 'backup');
after(() => rmSync(join(folder, '..'), { recursive: true, force: true }));

const velmora = (args) => spawnSync(serverBin, args, { encoding: 'utf8' });
const client = (url) => createClient(url, publishableKey, {
  auth: { persistSession: false, autoRefreshToken: false },
  realtime: { transport: WebSocket },
});

// Every row of every table and every sequence's position, as one digest per relation. The
// catalogue writes one query over every relation, run in a single call (a psql per relation took
// minutes on a busy machine).
function contents(server) {
  const query = server.sql(`
    select string_agg(format(
             case c.relkind when 'S' then 'select %L, (select last_value || ''/'' || is_called from %s)'
               else 'select %L, (select count(*) || ''/'' || md5(coalesce(string_agg(t::text, ''|'' order by t::text), '''')) from %s t)'
             end, format('%I.%I', n.nspname, c.relname), format('%I.%I', n.nspname, c.relname)),
           ' union all ' order by n.nspname, c.relname)
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
    where c.relkind in ('r', 'S') and n.nspname in ('public', 'auth', 'storage', 'app_private', 'velmora_meta')
      and not c.relispartition`);
  const digest = {};
  for (const line of server.sql(query).split('\n')) {
    const split = line.indexOf('|');
    digest[line.slice(0, split)] = line.slice(split + 1);
  }
  return digest;
}

function files(dir) {
  const found = {};
  const walk = (at) => {
    for (const entry of readdirSync(at, { withFileTypes: true })) {
      const path = join(at, entry.name);
      if (entry.isDirectory()) walk(path);
      else found[relative(dir, path)] = createHash('sha256').update(readFileSync(path)).digest('hex');
    }
  };
  walk(dir);
  return found;
}

test('a backup of a running server restores into a new data directory whole', { timeout: 300_000 }, async () => {
  const source = await ownServer({ name: 'backup-source', args: ['--extra-migrations', fixtures] });
  await source.start();
  const email = `backup-${Date.now()}@example.test`;
  const userId = execFileSync(serverBin, ['create-user', '--data-dir', source.dataDir, '--email', email,
    '--password', 'correct horse battery 1'], { encoding: 'utf8' }).trim().split('\n').pop();
  const writer = client(source.url);
  assert.equal((await writer.auth.signInWithPassword({ email, password: 'correct horse battery 1' })).error, null);
  assert.equal((await writer.from('ct_feed').insert([{ room: 'kept', body: 'one' }, { room: 'kept', body: 'two' }])).error, null);
  for (const name of ['a.txt', 'nested/b.txt']) {
    const upload = await writer.storage.from('ct-private').upload(`${userId}/${name}`, Buffer.from(`file ${name}`), { contentType: 'text/plain' });
    assert.equal(upload.error, null);
  }

  const saved = velmora(['backup', folder, '--data-dir', source.dataDir]);
  assert.equal(saved.status, 0, saved.stderr);
  assert.equal(statSync(join(folder, 'jwt-secret')).mode & 0o777, 0o600);
  const again = velmora(['backup', folder, '--data-dir', source.dataDir]);
  assert.notEqual(again.status, 0);
  assert.match(again.stderr, /is not empty/);

  const target = await ownServer({ name: 'backup-target', args: ['--extra-migrations', fixtures] });
  const restored = velmora(['restore', folder, '--data-dir', target.dataDir]);
  assert.equal(restored.status, 0, restored.stderr);
  await target.start();

  assert.deepEqual(contents(target), contents(source));
  assert.deepEqual(files(join(target.dataDir, 'storage')), files(join(source.dataDir, 'storage')));

  const reader = client(target.url);
  assert.equal((await reader.auth.signInWithPassword({ email, password: 'correct horse battery 1' })).error, null);
  assert.equal(await (await reader.storage.from('ct-private').download(`${userId}/nested/b.txt`)).data.text(), 'file nested/b.txt');
  assert.equal((await reader.from('ct_feed').select('body').eq('room', 'kept')).data.length, 2);

  const over = velmora(['restore', folder, '--data-dir', target.dataDir]);
  assert.notEqual(over.status, 0, 'a restore never writes over a database in use');
  assert.match(over.stderr, /not empty/);
  assert.equal((await reader.from('ct_feed').select('body').eq('room', 'kept')).data.length, 2);

  const notBackup = velmora(['restore', join(folder, 'storage'), '--data-dir', target.dataDir]);
  assert.match(notBackup.stderr, /is not a backup/);
  await source.stop();
  await target.stop();
});
