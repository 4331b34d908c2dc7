// The database going away: requests answer 503 in the protocol's shape, and the server
// reconnects by itself once the database is back. Runs alone, after the other files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { dataDir, rawRequest } from './helpers.mjs';

const pgCtl = '/usr/lib/postgresql/15/bin/pg_ctl';
const pgdata = join(dataDir, 'db', 'pgdata');

function pgControl(...args) {
  const command = process.getuid() === 0 ? ['runuser', ['-u', 'postgres', '--', pgCtl, ...args]] : [pgCtl, args];
  execFileSync(command[0], command[1], { stdio: 'ignore' });
}

test('503 while the database is down, healthy again after it returns', async () => {
  assert.equal((await rawRequest('/rest/v1/ct_posts?select=id&limit=1')).status, 200);
  // A fast stop waits for the change feed's walsender to hear back from the server; under a loaded
  // machine that can take longer than pg_ctl's own minute, so the stop may take up to three.
  pgControl('-D', pgdata, '-m', 'fast', '-w', '-t', '180', 'stop');
  try {
    const down = await rawRequest('/rest/v1/ct_posts?select=id&limit=1');
    assert.equal(down.status, 503);
    assert.ok(down.headers.get('retry-after'));
    assert.deepEqual(Object.keys(down.body).sort(), ['code', 'details', 'hint', 'message']);
  } finally {
    pgControl('-D', pgdata, '-l', join(dataDir, 'db', 'postgres.log'), '-w', 'start');
  }
  const back = await rawRequest('/rest/v1/ct_posts?select=id&limit=1');
  assert.equal(back.status, 200, JSON.stringify(back.body));
});
