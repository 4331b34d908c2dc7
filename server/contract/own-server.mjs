// A server of the test file's own, on its own cluster and a free port, for tests that must stop
// and start it or run it with settings other than the shared test server's. It is stopped and
// its folder removed when the file's tests end.
import { spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, openSync, rmSync } from 'node:fs';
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

/** `args` are added to `serve`'s, `env` to the environment; `log` keeps its output in server.log. */
export async function ownServer({ name, args = [], env = {}, log = false }) {
  const dataDir = mkdtempSync(join(tmpdir(), `velmora-${name}-`));
  chmodSync(dataDir, 0o755);
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  let child = null;

  async function start() {
    child = spawn(serverBin, ['serve', '--data-dir', dataDir, '--port', String(port), ...args], {
      stdio: log ? ['ignore', openSync(join(dataDir, 'server.log'), 'a'), openSync(join(dataDir, 'server.log'), 'a')] : 'ignore',
      env: { ...process.env, ...env },
    });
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

  async function stop() {
    if (!child || child.exitCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await exited;
  }

  after(async () => {
    await stop();
    rmSync(dataDir, { recursive: true, force: true });
  });
  return { url, dataDir, start, stop };
}
