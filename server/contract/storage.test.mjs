// Files through the real client library: uploads with and without upsert, replacement, removal,
// signed and public links, the headers that keep stored files from running on this origin, and
// hostile names and sizes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { request } from 'node:http';
import { baseUrl, clientWithToken, createUser, publishableKey, userToken } from './helpers.mjs';

const stamp = Date.now();
const aliceId = createUser(`st-alice-${stamp}@example.test`);
const bobId = createUser(`st-bob-${stamp}@example.test`);
const aliceToken = userToken(aliceId);
const alice = clientWithToken(aliceToken).storage;
const bob = clientWithToken(userToken(bobId)).storage;
const pdf = (text) => new Blob([text], { type: 'application/pdf' });

// A request whose path reaches the server exactly as written (fetch would normalise it).
function rawPath(method, path, body = '', extraHeaders = {}) {
  return new Promise((resolve, reject) => {
    const url = new URL(baseUrl);
    const outgoing = request(
      { host: url.hostname, port: url.port, method, path,
        headers: { apikey: publishableKey, authorization: `Bearer ${aliceToken}`, 'content-type': 'text/plain', ...extraHeaders } },
      (response) => {
        let text = '';
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => resolve({ status: response.statusCode, body: text ? JSON.parse(text) : null }));
      },
    );
    outgoing.on('error', reject);
    outgoing.end(body);
  });
}

test('upload refuses to overwrite unless asked, and replaces with upsert or update', async () => {
  const path = `${aliceId}/reports/plan ${stamp}.pdf`;
  const first = await alice.from('ct-private').upload(path, pdf('first'));
  assert.equal(first.error, null);
  assert.equal(first.data.path, path);
  assert.equal(first.data.fullPath, `ct-private/${path}`);

  const again = await alice.from('ct-private').upload(path, pdf('second'));
  assert.equal(again.error?.message, 'The resource already exists');
  assert.equal(again.error?.statusCode, '409');
  assert.equal((await (await alice.from('ct-private').download(path)).data.text()), 'first');

  assert.equal((await alice.from('ct-private').upload(path, pdf('second'), { upsert: true })).error, null);
  assert.equal(await (await alice.from('ct-private').download(path)).data.text(), 'second');

  // A raw body (not a Blob) travels without a form, with its type in the header.
  assert.equal((await alice.from('ct-private').update(path, Buffer.from('third'), { contentType: 'text/plain' })).error, null);
  const third = await alice.from('ct-private').download(path);
  assert.equal(await third.data.text(), 'third');
  assert.equal(third.data.type, 'text/plain');

  assert.notEqual((await alice.from('ct-private').update(`${aliceId}/missing.pdf`, pdf('x'))).error, null);
});

test('one user cannot read, overwrite or sign another user\'s private file', async () => {
  const path = `${aliceId}/private-${stamp}.pdf`;
  await alice.from('ct-private').upload(path, pdf('secret'));
  const read = await bob.from('ct-private').download(path);
  assert.notEqual(read.error, null);
  assert.equal(read.data, null);
  assert.notEqual((await bob.from('ct-private').upload(path, pdf('mine now'), { upsert: true })).error, null);
  assert.notEqual((await bob.from('ct-private').upload(`${aliceId}/planted.pdf`, pdf('x'))).error, null);
  assert.notEqual((await bob.from('ct-private').createSignedUrl(path, 60)).error, null);
  assert.deepEqual((await bob.from('ct-private').remove([path])).data, []);
  assert.equal(await (await alice.from('ct-private').download(path)).data.text(), 'secret');
});

test('signed links open for their lifetime, download as attachments, and come in batches', async () => {
  const path = `${aliceId}/signed-${stamp}.pdf`;
  await alice.from('ct-private').upload(path, pdf('linked'));
  const signed = await alice.from('ct-private').createSignedUrl(path, 60);
  assert.equal(signed.error, null);
  const opened = await fetch(signed.data.signedUrl);
  assert.equal(opened.status, 200);
  assert.equal(await opened.text(), 'linked');
  assert.equal(opened.headers.get('x-content-type-options'), 'nosniff');
  assert.equal(opened.headers.get('content-security-policy'), "sandbox; default-src 'none'");
  assert.equal(opened.headers.get('content-disposition'), null);

  const named = await alice.from('ct-private').createSignedUrl(path, 60, { download: 'Résumé "final".pdf' });
  const attachment = await fetch(named.data.signedUrl);
  assert.equal(attachment.headers.get('content-disposition'),
    `attachment; filename="R_sum_ _final_.pdf"; filename*=UTF-8''R%C3%A9sum%C3%A9%20%22final%22.pdf`);

  const tampered = await fetch(signed.data.signedUrl.replace(/token=.{8}/, 'token=AAAAAAAA'));
  assert.equal(tampered.status, 400);
  const otherObject = await fetch(signed.data.signedUrl.replace(`signed-${stamp}`, `other-${stamp}`));
  assert.equal(otherObject.status, 400);

  const brief = await alice.from('ct-private').createSignedUrl(path, 1);
  await new Promise((resolve) => setTimeout(resolve, 2100));
  assert.equal((await fetch(brief.data.signedUrl)).status, 400);

  const batch = await alice.from('ct-private').createSignedUrls([path, `${aliceId}/absent.pdf`], 60);
  assert.equal(batch.error, null);
  assert.equal(batch.data[0].error, null);
  assert.equal((await fetch(batch.data[0].signedUrl)).status, 200);
  assert.equal(batch.data[1].signedUrl, null);
  assert.match(batch.data[1].error, /does not exist/);
});

test('public links serve public buckets only; active types only as attachments', async () => {
  const page = `${aliceId}/page-${stamp}.html`;
  await alice.from('ct-public').upload(page, new Blob(['<script>alert(1)</script>'], { type: 'text/html' }));
  const served = await fetch(alice.from('ct-public').getPublicUrl(page).data.publicUrl);
  assert.equal(served.status, 200);
  assert.match(served.headers.get('content-disposition'), /^attachment; filename="page-\d+\.html"/);
  assert.equal(served.headers.get('content-security-policy'), "sandbox; default-src 'none'");

  const privatePath = `${aliceId}/not-public-${stamp}.pdf`;
  await alice.from('ct-private').upload(privatePath, pdf('x'));
  assert.equal((await fetch(alice.from('ct-private').getPublicUrl(privatePath).data.publicUrl)).status, 404);
});

test('remove deletes the named objects and answers with their rows', async () => {
  const paths = [`${aliceId}/rm/a-${stamp}.pdf`, `${aliceId}/rm/b-${stamp}.pdf`];
  for (const path of paths) await alice.from('ct-private').upload(path, pdf('gone soon'));
  const removed = await alice.from('ct-private').remove([...paths, `${aliceId}/rm/never.pdf`]);
  assert.equal(removed.error, null);
  assert.deepEqual(removed.data.map((row) => row.name).sort(), paths);
  assert.equal(removed.data[0].metadata.mimetype, 'application/pdf');
  assert.notEqual((await alice.from('ct-private').download(paths[0])).error, null);
});

test('bucket limits on size and type are enforced', async () => {
  const images = alice.from('ct-images');
  assert.equal((await images.upload(`${aliceId}/ok.png`, new Blob(['png'], { type: 'image/png' }))).error, null);
  const big = await images.upload(`${aliceId}/big.png`, new Blob([Buffer.alloc(4096)], { type: 'image/png' }));
  assert.equal(big.error?.statusCode, '413');
  const wrongType = await images.upload(`${aliceId}/doc.pdf`, pdf('x'));
  assert.equal(wrongType.error?.statusCode, '415');
});

test('an upload larger than the server takes is refused with the storage error body', async () => {
  // The declared length alone is over the limit, so the server answers before reading the body.
  const path = `${aliceId}/huge-${stamp}.bin`;
  const answer = await rawPath('POST', `/storage/v1/object/ct-private/${path}`, 'x'.repeat(1024),
    { 'content-length': String(1024 * 1024 * 1024) });
  assert.equal(answer.status, 413);
  assert.deepEqual(answer.body, { statusCode: '413', code: 'EntityTooLarge', error: 'Payload too large',
    message: 'The object exceeded the maximum allowed size' });
  assert.notEqual((await alice.from('ct-private').download(path)).error, null);
});

test('stored types come back as stored; every active type is served only as an attachment', async () => {
  const active = { 'page.svg': 'image/svg+xml', 'feed.xml': 'application/xml', 'app.js': 'text/javascript', 'doc.xhtml': 'application/xhtml+xml' };
  for (const [name, type] of Object.entries(active)) {
    const path = `${aliceId}/active-${stamp}-${name}`;
    assert.equal((await alice.from('ct-public').upload(path, new Blob(['<x/>'], { type }))).error, null, name);
    const served = await fetch(alice.from('ct-public').getPublicUrl(path).data.publicUrl);
    assert.equal(served.headers.get('content-type'), type, name);
    assert.equal(served.headers.get('x-content-type-options'), 'nosniff', name);
    assert.equal(served.headers.get('content-disposition'), `attachment; filename="active-${stamp}-${name}"; filename*=UTF-8''active-${stamp}-${name}`, name);
  }
  const picture = `${aliceId}/inline-${stamp}.png`;
  await alice.from('ct-public').upload(picture, new Blob(['png'], { type: 'image/png' }));
  const inline = await fetch(alice.from('ct-public').getPublicUrl(picture).data.publicUrl);
  assert.equal(inline.headers.get('content-type'), 'image/png');
  assert.equal(inline.headers.get('content-disposition'), null);
  const named = await fetch(alice.from('ct-public').getPublicUrl(picture, { download: 'photo.png' }).data.publicUrl);
  assert.equal(named.headers.get('content-disposition'), `attachment; filename="photo.png"; filename*=UTF-8''photo.png`);
});

test('an object is seen whole or not at all while it is being written', async () => {
  const path = `${aliceId}/growing-${stamp}.bin`;
  const size = 4 * 1024 * 1024;
  const url = `${baseUrl}/storage/v1/object/ct-private/${path}`;
  const headers = { apikey: publishableKey, authorization: `Bearer ${aliceToken}` };
  let uploading = true;
  const upload = alice.from('ct-private').upload(path, new Blob([Buffer.alloc(size, 7)], { type: 'application/octet-stream' }))
    .finally(() => { uploading = false; });
  const seenSizes = new Set();
  while (uploading) {
    const response = await fetch(url, { headers });
    if (response.status === 200) seenSizes.add((await response.arrayBuffer()).byteLength);
    else assert.equal(response.status, 404);
  }
  assert.equal((await upload).error, null);
  const done = await fetch(url, { headers });
  seenSizes.add((await done.arrayBuffer()).byteLength);
  assert.deepEqual([...seenSizes], [size]);
});

test('hostile object names are refused before anything is stored', async () => {
  const hostile = ['..%2F..%2Fetc%2Fpasswd', '%2e%2e/x', 'a/../b', 'a//b', '/abs', 'a/./b', 'nul%00byte', 'back%5Cslash', 'bad%zzescape', '%C3%28'];
  for (const name of hostile) {
    const answer = await rawPath('POST', `/storage/v1/object/ct-private/${aliceId}/${name}`, 'x');
    assert.equal(answer.status, 400, name);
    assert.equal(answer.body.statusCode, '400', name);
  }
  const badBucket = await rawPath('POST', `/storage/v1/object/..%2Fct-private/${aliceId}/x`, 'x');
  assert.equal(badBucket.status, 400);
  const unknown = await rawPath('POST', `/storage/v1/object/no-such-bucket/${aliceId}/x`, 'x');
  assert.deepEqual(unknown, { status: 404, body: { statusCode: '404', code: 'NoSuchBucket', error: 'Bucket not found', message: 'Bucket not found' } });
  const missing = await rawPath('GET', `/storage/v1/object/ct-private/${aliceId}/nothing-here`);
  assert.deepEqual(missing.body, { statusCode: '404', code: 'NoSuchKey', error: 'not_found', message: 'Object not found' });
});

// Downloads are sent from the stored file in pieces: a reader that stops or goes away, or an
// object removed while it is being sent, must leave the server serving everyone else.
test('a download cut off by its reader or outlived by its object leaves the server healthy', async () => {
  const path = `${aliceId}/streamed-${stamp}.bin`;
  const bytes = randomBytes(24 * 1024 * 1024);
  assert.equal((await alice.from('ct-private').upload(path, new Blob([bytes], { type: 'application/octet-stream' }))).error, null);
  const url = new URL(`${baseUrl}/storage/v1/object/ct-private/${path}`);
  const headers = { apikey: publishableKey, authorization: `Bearer ${aliceToken}` };
  // Opens the download and waits for its first bytes, leaving the rest unread.
  const open = () => new Promise((resolve, reject) => {
    const outgoing = request({ host: url.hostname, port: url.port, path: url.pathname, headers }, (response) => {
      response.pause();
      response.once('readable', () => resolve(response));
    });
    outgoing.on('error', reject);
    outgoing.end();
  });
  const readAll = (response) => new Promise((resolve, reject) => {
    const chunks = [];
    response.on('data', (chunk) => chunks.push(chunk));
    response.on('end', () => resolve(Buffer.concat(chunks)));
    response.on('error', reject);
    response.resume();
  });

  // Three readers walk away mid-way; the next download is whole.
  for (let i = 0; i < 3; i += 1) (await open()).destroy();
  const whole = await readAll(await open());
  assert.equal(whole.length, bytes.length);
  assert.ok(whole.equals(bytes));

  // Removed while a reader is part-way: that reader still gets every byte it was promised, and
  // the object is gone for the next.
  const reading = await open();
  assert.equal(reading.headers['content-length'], String(bytes.length));
  assert.equal((await alice.from('ct-private').remove([path])).error, null);
  assert.ok((await readAll(reading)).equals(bytes));
  assert.equal((await fetch(url, { headers })).status, 404);
  assert.equal((await fetch(`${baseUrl}/_health`)).status, 200);
});
