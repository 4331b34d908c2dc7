// Scheduled jobs, declared by a migration of the test's own: they run at start and at their
// interval in batches as the service role, one server at a time, a failing job stops no other and
// leaves no personal data in the log, and stopping waits for a running batch. The servers under
// test share the database of one more server that runs none of the test jobs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { ownServer } from './own-server.mjs';

const jobsFolder = new URL('./fixtures/jobs', import.meta.url).pathname;
const allOff = { VELMORA_JOB_TEST_DRAIN_INTERVAL: 'off', VELMORA_JOB_TEST_FAIL_INTERVAL: 'off', VELMORA_JOB_TEST_SLOW_INTERVAL: 'off' };

const home = await ownServer({ name: 'jobs-home', args: ['--extra-migrations', jobsFolder], env: allOff });
await home.start();

async function worker(name, intervals) {
  const server = await ownServer({
    name,
    args: ['--database-url', home.conninfo(), '--extra-migrations', jobsFolder],
    secretOf: home,
    env: { ...allOff, ...intervals },
  });
  await server.start();
  return server;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(predicate, what, ms = 15000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (predicate()) return;
    await sleep(200);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const sql = home.sql;
const addItems = (queue, count) =>
  sql(`insert into app_private.test_job_items (queue) select '${queue}' from generate_series(1, ${count})`);
const undone = (queue) => Number(sql(`select count(*) from app_private.test_job_items where queue = '${queue}' and done_at is null`));

test('a job runs at start and again at its interval, in batches while they come back full, as the service role', async () => {
  addItems('drain', 25);
  const server = await worker('jobs-a', { VELMORA_JOB_TEST_DRAIN_INTERVAL: '1' });
  await until(() => undone('drain') === 0, 'the first run to drain the queue');
  assert.equal(
    sql(`select string_agg(done || ':' || as_role, ',' order by started_at) from
           (select * from app_private.test_job_calls where job = 'test_drain' order by started_at limit 3) first_run`),
    '10:service_role,10:service_role,5:service_role');
  assert.match(server.log(), /scheduled jobs: (.*, )?test_drain \(every 1 s\), test_fail \(off\), test_slow \(off\)/);

  addItems('drain', 3);
  await until(() => undone('drain') === 0, 'the next run, one interval later');
  assert.equal(await server.stop(), 0);
});

test('a failing job is logged by name and SQLSTATE only, tried again at its interval, and stops no other job', async () => {
  const server = await worker('jobs-b', { VELMORA_JOB_TEST_FAIL_INTERVAL: '1', VELMORA_JOB_TEST_DRAIN_INTERVAL: '1' });
  const failures = () => server.log().match(/job test_fail failed \(SQLSTATE VJ001\)/g)?.length ?? 0;
  await until(() => failures() >= 2, 'the failing job to be tried twice');
  addItems('drain', 4);
  await until(() => undone('drain') === 0, 'the other job to go on working');
  assert.equal(await server.stop(), 0);
  assert.doesNotMatch(server.log(), /Rosa|Diaz|reminded/, 'the error message may carry personal data');
});

test('of two servers on one database, only one runs a job at a time', async () => {
  sql('truncate app_private.test_job_calls');
  addItems('drain', 60);
  const [first, second] = await Promise.all([
    worker('jobs-c', { VELMORA_JOB_TEST_DRAIN_INTERVAL: '1' }),
    worker('jobs-d', { VELMORA_JOB_TEST_DRAIN_INTERVAL: '1' }),
  ]);
  await until(() => undone('drain') === 0, 'the two servers to drain the queue');
  // Both servers keep trying every second; a few more idle turns give them every chance to meet.
  await sleep(2500);
  assert.equal(sql(`select count(*) from app_private.test_job_calls x join app_private.test_job_calls y
                      on x.started_at < y.started_at and y.started_at < x.finished_at
                    where x.job = 'test_drain' and y.job = 'test_drain'`), '0', 'no two calls of the job overlap');

  // While someone else holds the job, neither server runs it. The holder's session keeps the
  // lock until the test ends it, however slowly the machine runs the checks in between.
  const holder = spawn('psql', ['-XAtq', '-d', home.conninfo()], {
    stdio: ['pipe', 'ignore', 'ignore'],
    env: { ...process.env, PGAPPNAME: 'velmora-test-lock-holder' },
  });
  const holderExited = new Promise((resolve) => holder.once('exit', resolve));
  holder.stdin.write("select pg_advisory_lock(hashtextextended('velmora scheduled job test_drain', 0));\n");
  await until(() => sql(`select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid
                         where l.locktype = 'advisory' and l.granted and a.application_name = 'velmora-test-lock-holder'`) === '1',
  'the lock to be held');
  addItems('drain', 5);
  await sleep(2000);
  assert.equal(undone('drain'), 5, 'the job waits while it is held elsewhere');
  holder.stdin.end();
  await holderExited;
  await until(() => undone('drain') === 0, 'the job to run once it is free');
  assert.deepEqual(await Promise.all([first.stop(), second.stop()]), [0, 0]);
});

test('stopping in the middle of a batch lets the batch commit and starts no other', async () => {
  addItems('slow', 6);
  const server = await worker('jobs-e', { VELMORA_JOB_TEST_SLOW_INTERVAL: '1' });
  const batchRunning = () => sql(`select count(*) from pg_stat_activity
                                  where state = 'active' and pid <> pg_backend_pid() and query like '%app_private.test_slow(%'`) !== '0';
  await until(batchRunning, 'a batch of the slow job to be running');
  const doneBefore = 6 - undone('slow');
  assert.equal(await server.stop(), 0);
  assert.equal(6 - undone('slow'), doneBefore + 2, 'the running batch committed whole, and no other began');
  assert.equal(sql(`select count(*) from app_private.test_job_calls where job = 'test_slow'`), String(doneBefore / 2 + 1));
});
