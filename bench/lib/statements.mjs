// Shared by benchmarks that compare a REST request with its SQL run straight on the database: the
// statements the server sent for one request, read back from the database's statement log with
// their parameters written in, and their mean time run straight on the database as the server's
// login role.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const asPostgres = process.getuid?.() === 0;

export function database(dataDir) {
  const socketDir = join(dataDir, 'db/socket');
  const port = readFileSync(join(dataDir, 'db/pgdata/velmora-runtime.conf'), 'utf8').match(/^port = (\d+)/m)[1];
  const run = (command, args) => (asPostgres
    ? execFileSync('runuser', ['-u', 'postgres', '--', command, ...args], { encoding: 'utf8', maxBuffer: 1 << 26 })
    : execFileSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 26 })).trim();
  const sql = (statement) => run('psql', ['-h', socketDir, '-p', port, '-U', 'postgres', '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-qAt', '-c', statement]);
  const work = mkdtempSync(join(tmpdir(), 'velmora-bench-sql-'));
  chmodSync(work, 0o777);
  const logFile = join(dataDir, 'db/postgres.log');

  /** Makes `request` (an async function) once and answers the statements the server sent for it. */
  async function statementsOf(request) {
    sql('alter system set log_min_duration_statement = 0');
    sql('select pg_reload_conf()');
    await new Promise((resolve) => setTimeout(resolve, 500));
    const start = statSync(logFile).size;
    await request();
    await new Promise((resolve) => setTimeout(resolve, 300));
    sql('alter system reset log_min_duration_statement');
    sql('select pg_reload_conf()');
    const lines = readFileSync(logFile).subarray(start).toString('utf8').split('\n');
    const executed = [];
    for (let i = 0; i < lines.length; i += 1) {
      const found = lines[i].match(/\[(\d+)\].*execute [^:]*: (.*)$/);
      if (!found) continue;
      let text = found[2];
      const detail = lines[i + 1]?.match(/DETAIL: {2}Parameters: (.*)$/i);
      if (detail) {
        const values = [...detail[1].matchAll(/\$(\d+) = (NULL|'(?:[^']|'')*')/g)];
        for (const [, number, value] of values.sort((a, b) => Number(b[1]) - Number(a[1]))) text = text.replaceAll(`$${number}`, value);
      }
      // The request's headers do not change what a statement does.
      text = text.replace(/set_config\('request\.headers', '(?:[^']|'')*', true\)/, "set_config('request.headers', '{}', true)");
      executed.push({ pid: found[1], text });
    }
    // The request's transaction: the session that took a signed-in user's claims (the job runner's
    // sessions run as the service role), from its BEGIN to its COMMIT.
    const claims = executed.findIndex((e) => e.text.includes('request.jwt.claims') && !e.text.includes('service_role'));
    if (claims < 0) throw new Error('the log held no statement of the request');
    const own = executed.filter((e) => e.pid === executed[claims].pid);
    const at = own.indexOf(executed[claims]);
    const begin = own.map((e) => e.text).lastIndexOf('BEGIN', at);
    const commit = own.findIndex((e, i) => i > at && e.text === 'COMMIT');
    const statements = own.slice(begin, commit + 1).map((e) => e.text);
    if (statements.length < 3) throw new Error(`the log held ${statements.length} statements for the request`);
    return statements;
  }

  /**
   * Mean time in ms of `statements` run straight on the database as the server's login role, one
   * session running them `times` over (psql, so nothing in the text is taken for a variable); the
   * cost of starting the session is measured alone and taken off.
   */
  function directMs(name, statements, times = 40) {
    const transaction = `${statements.map((s) => s.replace(/;?\s*$/, ';')).join('\n')}\n`;
    const wall = (count) => {
      const script = join(work, `${name}-${count}.sql`);
      writeFileSync(script, `\\o /dev/null\n${transaction.repeat(count)}`);
      const started = performance.now();
      run('psql', ['-X', '-q', '-h', socketDir, '-p', port, '-U', 'authenticator', '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-f', script]);
      return performance.now() - started;
    };
    wall(1);
    return (wall(times + 1) - wall(1)) / times;
  }

  return { sql, statementsOf, directMs };
}

/** The median and 95th percentile of a list of numbers. */
export function spread(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
  return { p50: at(0.5), p95: at(0.95) };
}
