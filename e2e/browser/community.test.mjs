// The community board in a real browser against the real server: an educator posts for educators
// (a student's name on their roster is refused first) and another replies; a family member sees
// only what families may, by screen and through their own session, and hides an author, which
// hides them for that family member alone.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible, NARROW, textsIn, WIDE } from './a11y.mjs';
import { shoot, shootNarrowToo } from './community-shots.mjs';
import { addMember, addSchool, BASE, browserForFile, PASSWORD, quoted, readAsPageUser, sql } from './harness.mjs';

const { freshPage } = browserForFile();

const BLOCKED = 'Velmora blocks the names of students you work with. Remove the name and try again.';

async function openSignedIn(page, path, email, t = (text) => text) {
  await page.goto(`${BASE}${path}`);
  await page.getByRole('button', { name: t('Sign in'), exact: true }).click();
  await page.getByLabel(t('Email')).fill(email);
  await page.getByLabel(t('Password'), { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: t('Sign in'), exact: true }).click();
  await page.waitForURL((url) => url.pathname + url.search === path, { timeout: 30_000 });
}

test('educators post and reply, families see only their part, names are blocked and muting hides an author', async () => {
  const oak = addSchool('Oak Elementary');
  const pine = addSchool('Pine Middle');
  const writer = addMember(oak, 'case_manager', 'Rosa Lopez');
  const colleague = addMember(pine, 'gen_ed_teacher', 'Ben Ortiz');
  const family = addMember(oak, 'guardian', 'Fay Moss');
  const maya = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(oak)}, 'Maya', 'Ruiz') returning id`);
  sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(maya)}, ${quoted(writer.userId)}, 'full')`);

  // The writer: an empty board, then a post naming Maya refused with the text kept.
  const page = await freshPage(WIDE);
  await openSignedIn(page, '/market?tab=community', writer.email);
  await page.getByText('No posts yet').waitFor();
  await expectAccessible(page, 'community, empty');
  await shoot(page, 'community-empty-wide');
  await page.getByRole('button', { name: 'New post' }).click();
  await page.getByRole('heading', { name: 'New post' }).waitFor();
  const post = page.getByRole('button', { name: 'Post', exact: true });
  await page.getByLabel('Title').fill('abc');
  await page.getByLabel('Post', { exact: true }).fill('123456789');
  assert.equal(await post.isDisabled(), true, 'three characters of title and nine of body keep Post disabled');
  await page.getByLabel('Title').fill('First weeks of a new routine');
  const body = 'How do I help maya’s transitions between classes? Visual timers have helped a little.';
  await page.getByLabel('Post', { exact: true }).fill(body);
  await page.getByRole('radio', { name: 'Educators only' }).click();
  await page.getByText('Only educators can see educator-only posts.').waitFor();
  await expectAccessible(page, 'new post, filled');
  await shootNarrowToo(page, 'community-new-post');
  await post.click();
  await page.getByText(BLOCKED).waitFor();
  assert.equal(await page.getByLabel('Post', { exact: true }).inputValue(), body, 'the text stays');
  assert.equal(sql('select count(*) from public.community_posts'), '0', 'nothing was stored');
  await expectAccessible(page, 'new post, name refused');
  await page.getByLabel('Post', { exact: true }).fill('How do I help a student with transitions between classes? Visual timers have helped a little.');
  await post.click();
  await page.getByRole('heading', { name: 'First weeks of a new routine' }).waitFor();
  const teachersPost = new URL(page.url()).pathname.split('/').pop();
  await page.getByText('Educators only').waitFor();
  await page.getByText('0 replies').waitFor();
  assert.equal(sql(`select author_name || '|' || author_kind from public.community_posts where id = ${quoted(teachersPost)}`), 'Rosa L.|educator');
  // A post for everyone, written by the writer on the server.
  sql(`insert into public.community_posts (author_id, title, body) values (${quoted(writer.userId)}, 'Our calm corner',
       'A beanbag, headphones and a visual timer made the biggest difference for us.')`);

  // A colleague elsewhere, narrow and dark: reads both, replies (Maya is no name they work with).
  const other = await freshPage(NARROW, { colorScheme: 'dark' });
  await openSignedIn(other, '/market?tab=community', colleague.email);
  await other.getByRole('button', { name: /^First weeks of a new routine, Educators only, .*, Rosa L\. · Educator · .* · 0 replies$/ }).waitFor();
  await other.getByRole('button', { name: /^Our calm corner, A beanbag.*, Rosa L\. · Educator · .* · 0 replies$/ }).waitFor();
  await other.getByRole('radio', { name: 'Educators only' }).click();
  await other.getByRole('button', { name: /^Our calm corner/ }).waitFor({ state: 'detached' });
  await other.getByRole('radio', { name: 'All posts' }).click();
  await other.getByLabel('Search posts').fill('(CALM');
  await other.getByRole('button', { name: /^First weeks/ }).waitFor({ state: 'detached' });
  await other.getByRole('button', { name: /^Our calm corner/ }).waitFor();
  await other.getByLabel('Search posts').fill('');
  await expectAccessible(other, 'community, filled, narrow dark');
  await shoot(other, 'community-list-narrow');
  await other.getByRole('button', { name: /^First weeks/ }).click();
  await other.getByRole('heading', { name: 'First weeks of a new routine' }).waitFor();
  assert.equal(await other.getByRole('button', { name: 'Post reply' }).isDisabled(), true);
  await other.getByLabel('Your reply').fill('Maya’s class tried a first-then board and it helped.');
  await other.getByRole('button', { name: 'Post reply' }).click();
  await other.getByText('1 reply', { exact: true }).waitFor();
  assert.equal(await other.getByLabel('Your reply').inputValue(), '');
  await other.getByRole('button', { name: 'Report this reply' }).waitFor({ state: 'detached' });
  await other.getByRole('button', { name: 'Delete reply' }).waitFor();
  await expectAccessible(other, 'post with a reply, narrow dark');
  await shoot(other, 'community-post-narrow');

  // The writer sees the reply and may report it; the list counts it.
  await page.reload();
  await page.getByText('Ben O. · Educator').waitFor();
  await page.getByRole('button', { name: 'Report this reply' }).waitFor();
  await page.getByRole('button', { name: 'Delete post' }).click();
  await page.getByText('Delete this post and its replies?').waitFor();
  await expectAccessible(page, 'post, delete confirmation');
  await page.getByRole('button', { name: 'Keep it' }).click();
  await shoot(page, 'community-post-wide');
  await page.goto(`${BASE}/market?tab=community`);
  await page.getByRole('button', { name: /^First weeks of a new routine, .* · 1 reply$/ }).waitFor();
  await shoot(page, 'community-list-wide');

  // The family member, in Spanish: no "Educators only" chip, the educators' post unavailable by
  // address, its replies unreadable through their own session.
  const home = await freshPage(WIDE, { locale: 'es' });
  await openSignedIn(home, '/market?tab=community', family.email, textsIn('es'));
  await home.getByRole('button', { name: /^Our calm corner/ }).waitFor();
  assert.equal(await home.getByRole('radio', { name: 'Educators only' }).count(), 0);
  assert.equal(await home.getByRole('button', { name: /^First weeks/ }).count(), 0);
  await home.getByRole('button', { name: 'New post' }).click();
  await home.getByRole('radio', { name: 'For families' }).waitFor();
  assert.equal(await home.getByRole('radio', { name: 'Educators only' }).count(), 0);
  await home.goBack();
  await home.goto(`${BASE}/community/${teachersPost}`);
  await home.getByText('This post isn’t available').waitFor();
  await expectAccessible(home, 'post unavailable, Spanish');
  assert.deepEqual(await readAsPageUser(home, `community_comments?post_id=eq.${teachersPost}&select=body`), []);
  assert.deepEqual(await readAsPageUser(home, `community_posts?id=eq.${teachersPost}&select=id`), []);
  await home.goto(`${BASE}/community/not-a-post`);
  await home.getByText('This post isn’t available').waitFor();

  // Hiding the writer: back to the list, which no longer shows them, for this family member only.
  await home.goto(`${BASE}/market?tab=community`);
  await home.getByRole('button', { name: /^Our calm corner/ }).click();
  await home.getByRole('button', { name: 'Hide posts from Rosa L.' }).click();
  await home.waitForURL((url) => url.pathname === '/market');
  await home.getByText('No posts yet').waitFor();
  assert.deepEqual(await readAsPageUser(home, 'community_posts?select=title'), []);
  const seenByColleague = await readAsPageUser(other, 'community_posts?select=title&order=title');
  assert.deepEqual(seenByColleague.map((p) => p.title), ['First weeks of a new routine', 'Our calm corner']);

  // Deleting the post takes its replies with it.
  await page.goto(`${BASE}/community/${teachersPost}`);
  await page.getByRole('button', { name: 'Delete post' }).click();
  await page.getByRole('button', { name: 'Yes, delete' }).click();
  await page.waitForURL((url) => url.pathname === '/market');
  assert.equal(sql(`select count(*) from public.community_comments`), '0');
});
