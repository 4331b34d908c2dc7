// Uploads raw bodies (as the client library sends buffers) and downloads them again through
// signed links, timing each request; reports files per second and MB/s.
import { createHmac, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

const baseUrl = process.env.VELMORA_TEST_URL;
const secret = readFileSync(join(process.env.VELMORA_TEST_DATA_DIR, 'jwt-secret'), 'utf8').trim();
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;
const userId = randomUUID();

function token(sub) {
  const now = Math.floor(Date.now() / 1000);
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600 })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}
const headers = { apikey: key, authorization: `Bearer ${token(userId)}` };

async function upload(name, bytes) {
  const response = await fetch(`${baseUrl}/storage/v1/object/bench/${userId}/${name}`, {
    method: 'POST', headers: { ...headers, 'content-type': 'application/pdf', 'x-upsert': 'true' }, body: bytes,
  });
  if (response.status !== 200) throw new Error(`upload: ${response.status} ${await response.text()}`);
}

async function signedDownload(name, size) {
  const signed = await fetch(`${baseUrl}/storage/v1/object/sign/bench/${userId}/${name}`, {
    method: 'POST', headers: { ...headers, 'content-type': 'application/json' }, body: JSON.stringify({ expiresIn: 60 }),
  });
  const { signedURL } = await signed.json();
  const response = await fetch(`${baseUrl}/storage/v1${signedURL}`);
  const body = await response.arrayBuffer();
  if (response.status !== 200 || body.byteLength !== size) throw new Error(`download: ${response.status}`);
}

async function measure(label, size, count, clients, work) {
  const started = performance.now();
  let next = 0;
  await Promise.all(Array.from({ length: clients }, async () => {
    while (next < count) {
      const index = next;
      next += 1;
      await work(`${label}-${index % 8}.pdf`);
    }
  }));
  const seconds = (performance.now() - started) / 1000;
  return { perSecond: count / seconds, megabytesPerSecond: (count * size) / seconds / 1e6 };
}

console.log(`load average at start: ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
const sizes = [[100 * 1000, '100 KB', 200], [10 * 1000 * 1000, '10 MB', 20]];
console.log('| file | clients | uploads/s | upload MB/s | signed downloads/s | download MB/s |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const [size, label, count] of sizes) {
  const bytes = Buffer.alloc(size, 7);
  for (const clients of [1, 4]) {
    const up = await measure(label.replace(' ', ''), size, count, clients, (name) => upload(name, bytes));
    const down = await measure(label.replace(' ', ''), size, count, clients, (name) => signedDownload(name, size));
    console.log(`| ${label} | ${clients} | ${up.perSecond.toFixed(0)} | ${up.megabytesPerSecond.toFixed(1)} | ${down.perSecond.toFixed(0)} | ${down.megabytesPerSecond.toFixed(1)} |`);
  }
}
console.log(`load average at end: ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
