// A server of the test file's own, on its own cluster and a free port, for tests that must stop
// and start it or run it with settings other than the shared test server's. It is stopped and
// its folder removed when the file's tests end.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, closeSync, copyFileSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after } from 'node:test';
import { serverBin } from './helpers.mjs';

function freePort() {
  return new Promise((resolve) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

/**
 * `args` are added to `serve`'s, `env` to the environment; its output is kept in server.log.
 * Servers on one database must sign tokens alike: `secretOf` names the server whose token
 * signing secret this one takes.
 */
export async function ownServer({ name, args = [], env = {}, secretOf = null }) {
  const dataDir = mkdtempSync(join(tmpdir(), `velmora-${name}-`));
  chmodSync(dataDir, 0o755);
  if (secretOf) copyFileSync(join(secretOf.dataDir, 'jwt-secret'), join(dataDir, 'jwt-secret'));
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  let child = null;

  async function start() {
    const logFd = openSync(join(dataDir, 'server.log'), 'a');
    child = spawn(serverBin, ['serve', '--data-dir', dataDir, '--port', String(port), ...args], {
      stdio: ['ignore', logFd, logFd],
      env: { ...process.env, ...env },
    });
    closeSync(logFd);
    for (let attempt = 0; attempt < 240; attempt += 1) {
      try {
        if ((await fetch(`${url}/_health`)).ok) return;
      } catch {
        // not listening yet
      }
      if (child.exitCode !== null) break;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    throw new Error(`the ${name} server did not start`);
  }

  /** Stops the server with SIGTERM; answers its exit code. */
  async function stop() {
    if (!child || child.exitCode !== null) return child?.exitCode ?? null;
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    child.kill('SIGTERM');
    return exited;
  }

  /** Ends the server at once, as a crash or a lost host would: nothing of it runs on. */
  async function kill() {
    if (!child || child.exitCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGKILL');
    await exited;
  }

  /** What the server wrote to its standard output and error, across its starts. */
  const log = () => readFileSync(join(dataDir, 'server.log'), 'utf8');

  /** The keyword connection string of the cluster the server manages, as its owner. */
  function conninfo() {
    const runtime = readFileSync(join(dataDir, 'db', 'pgdata', 'velmora-runtime.conf'), 'utf8');
    const dbPort = runtime.match(/^port = (\d+)/m)[1];
    return `host=${join(dataDir, 'db', 'socket')} port=${dbPort} user=postgres dbname=postgres`;
  }

  /** Runs SQL on that cluster as its owner; the rows come back as lines of `|`-separated values. */
  const sql = (query) => execFileSync('psql', ['-XAtq', '-v', 'ON_ERROR_STOP=1', '-d', conninfo(), '-c', query],
    { encoding: 'utf8' }).trim();

  after(async () => {
    await stop();
    rmSync(dataDir, { recursive: true, force: true });
  });
  return { url, dataDir, start, stop, kill, log, conninfo, sql };
}
