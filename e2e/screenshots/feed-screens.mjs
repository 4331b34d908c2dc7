// Screenshots of the home feed and the composer: the staff home with its scheduled card and reach
// lines, a family's feed in English, in Spanish (translated cards) and in Arabic (right to left,
// translated), and the composer with its consent banner, wide (1240×820) and narrow (420×800).
// Run it through with-throwaway-server; it writes full-page PNGs into the given folder.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { addFamily, school } from '../browser/feed-fixtures.mjs';
import { BASE, launchBrowser, PASSWORD, quoted, sql } from '../browser/harness.mjs';
import { fullPageShot } from './fullPageShot.mjs';
import { signedInPage } from './signedInPage.mjs';

const outDir = process.argv[2] ?? '/tmp/velmora-feed';
mkdirSync(outDir, { recursive: true });
const SIZES = { wide: { width: 1240, height: 820 }, narrow: { width: 420, height: 800 } };
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;

const room = school('Lincoln Elementary');
const families = {
  en: addFamily(room.orgId, room.maya, 'Luis Ruiz', 'en'),
  es: addFamily(room.orgId, room.maya, 'Lucía Ruiz', 'es'),
  ar: addFamily(room.orgId, room.noah, 'Amal Haddad', 'ar'),
};

const jwt = (await (await fetch(`${BASE}/auth/v1/token?grant_type=password`, {
  method: 'POST', headers: { apikey: key, 'content-type': 'application/json' }, body: JSON.stringify({ email: room.teacher.email, password: PASSWORD }),
})).json()).access_token;
const call = async (path, body, type = 'application/json') => {
  const answer = await fetch(`${BASE}${path}`, { method: 'POST', headers: { apikey: key, authorization: `Bearer ${jwt}`, 'content-type': type }, body });
  if (!answer.ok) throw new Error(`${path}: ${answer.status} ${await answer.text()}`);
  return answer.json();
};
const photos = async (count) => {
  const media = [];
  for (let i = 0; i < count; i += 1) {
    const bytes = execFileSync('convert', ['-size', '800x600', `plasma:${['orange-gold', 'skyblue-seagreen', 'tomato-khaki', 'plum-lightblue', 'wheat-peru'][i % 5]}`, '-quality', '82', 'jpg:-']);
    const path = `${room.orgId}/${room.classId}/${crypto.randomUUID()}.jpg`;
    await call(`/storage/v1/object/post-media/${path}`, bytes, 'image/jpeg');
    media.push({ path, mime: 'image/jpeg', width: 800, height: 600 });
  }
  return media;
};
const post = async (args) => call('/rest/v1/rpc/create_post', JSON.stringify({ p_class: room.classId, p_audience: 'class', ...args }));

await post({ p_kind: 'urgent', p_title: 'Early pickup on Friday', p_body: 'School closes at 1 pm on Friday for teacher training. Please pick your child up by 1:15.', p_require_ack: true });
await post({ p_kind: 'daily_report', p_audience: 'tagged', p_tagged: [room.maya], p_body: 'Maya had a calm morning, ate all of her lunch and read two pages on her own. 🎉' });
const trip = await post({ p_kind: 'announcement', p_title: 'Our trip to the farm', p_body: 'We fed the goats, picked apples and rode the hay wagon. Thank you to every family who came along!',
  p_tagged: [room.maya], p_media: await photos(6) });
sql(`update public.posts set translations = ${quoted(JSON.stringify({
  es: 'Dimos de comer a las cabras, recogimos manzanas y paseamos en el carro de heno. ¡Gracias a todas las familias que vinieron!',
  'title:es': 'Nuestra excursión a la granja',
  ar: 'أطعمنا الماعز وقطفنا التفاح وركبنا عربة القش. شكرًا لكل عائلة رافقتنا!',
  'title:ar': 'رحلتنا إلى المزرعة',
}))} where id = ${quoted(trip)}`);
await post({ p_kind: 'update', p_body: 'Picture day is next Tuesday.', p_publish_at: new Date(Date.now() + 3 * 86_400_000).toISOString() });
sql(`insert into public.post_reactions (post_id, user_id, emoji) values (${quoted(trip)}, ${quoted(families.en.userId)}, '❤️'), (${quoted(trip)}, ${quoted(families.es.userId)}, '🎉')`);
sql(`insert into public.post_seen (post_id, user_id) select id, ${quoted(families.en.userId)} from public.posts where published_at <= now()`);

const browser = await launchBrowser();
let count = 0;
const shoot = async (page, name) => {
  await fullPageShot(page, outDir, name);
  count += 1;
};
const signedIn = (email, viewport) => signedInPage(browser, email, { viewport });
/** Waits until every photo tile in the feed has drawn its picture. */
const photosDrawn = (page) => page.waitForFunction(() => [...document.querySelectorAll('article img')].every((img) => img.complete && img.naturalWidth > 0));

try {
  for (const [size, viewport] of Object.entries(SIZES)) {
    const staff = await signedIn(room.teacher.email, viewport);
    await staff.getByText('Scheduled', { exact: true }).waitFor({ timeout: 30_000 });
    await staff.getByText(/^Seen by 1 of/).first().waitFor();
    await photosDrawn(staff);
    await shoot(staff, `feed-staff-home-${size}`);

    await staff.goto(`${BASE}/post/new`);
    await staff.getByLabel('Message').fill('Here are the photos from our art afternoon.');
    await staff.locator('input[type=file]').setInputFiles(['skyblue-seagreen', 'tomato-khaki'].map((colours, i) => {
      const file = `/tmp/velmora-feed-shot-${i}.jpg`;
      execFileSync('convert', ['-size', '800x600', `plasma:${colours}`, file]);
      return file;
    }));
    await staff.getByRole('img', { name: 'Photo 2' }).waitFor();
    await staff.getByRole('checkbox', { name: 'Maya' }).click();
    await staff.getByRole('checkbox', { name: 'Noah, no photo consent' }).click();
    await staff.getByText('Can’t share these photos with the whole class').waitFor();
    await shoot(staff, `composer-consent-banner-${size}`);
    await staff.context().close();

    for (const [language, heading] of [['en', 'Class updates'], ['es', 'Novedades de la clase'], ['ar', null]]) {
      const family = await signedIn(families[language].email, viewport);
      if (heading) await family.getByRole('heading', { name: heading }).waitFor();
      await family.locator('article').nth(language === 'ar' ? 1 : 2).waitFor({ timeout: 30_000 });
      await photosDrawn(family);
      await shoot(family, `feed-family-${language}-${size}`);
      await family.context().close();
    }
  }
} finally {
  await browser.close();
}
console.log(`${count} screenshots in ${outDir}`);
