// Whole journeys with the keyboard alone (no clicks: Tab, Shift+Tab, Enter, Space, arrows and
// Escape), text at twice its size, and reduced motion, in a real browser against the real server.
// Each screen's own accessibility check runs in that screen's journey; these are the checks that
// cross screens.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible, expectFocusOn, expectFocusVisible, NARROW, tabTo, textsIn, WIDE } from './a11y.mjs';
import { addMember, addSchool, BASE, browserForFile, mailedLink, PASSWORD, quoted, signIn, sql, uniqueEmail } from './harness.mjs';

const { freshPage } = browserForFile();

const heading = (page, name) => page.getByRole('heading', { name, exact: true });
const isFocused = (locator) => locator.evaluate((element) => element === document.activeElement);

/** The family's half: a fresh session signs up, confirms, joins with the code and reaches home. */
async function familyJoinsByKeyboard(code) {
  const page = await freshPage(NARROW, { locale: 'es' });
  const t = textsIn('es');
  const key = (name) => page.keyboard.press(name);
  const email = uniqueEmail('keyboard-family');
  await page.goto(`${BASE}/`);
  await tabTo(page, page.getByRole('button', { name: `${t('I’m a parent or family member')}. ${t('Your child’s teacher will give you a join code.')}` }));
  await key('Enter');
  await expectFocusOn(page, heading(page, t('Join your child’s class')), 'the sign-up heading');
  await tabTo(page, page.getByLabel(t('Your full name')));
  await page.keyboard.type('Luis Ruiz');
  await tabTo(page, page.getByLabel(t('Email')));
  await page.keyboard.type(email);
  await tabTo(page, page.getByLabel(t('Password'), { exact: true }));
  await page.keyboard.type(PASSWORD);
  // The device's language is already chosen: the 19 languages are one stop of the Tab key.
  await tabTo(page, page.getByRole('radio', { name: 'Español (Spanish)' }), { most: 2 });
  const adult = page.getByRole('checkbox', { name: t('I’m 18 or older.') });
  await tabTo(page, adult, { most: 1 });
  await key('Space');
  assert.equal(await adult.getAttribute('aria-checked'), 'true');
  await tabTo(page, page.getByRole('button', { name: t('Create account') }), { most: 1 });
  await key('Enter');
  // The form gives way to its result; focus goes to the new heading, not the page body.
  await expectFocusOn(page, heading(page, t('Check your email')), 'the sent heading');

  await page.goto(await mailedLink(page, email));
  await tabTo(page, page.getByRole('button', { name: t('Confirm my email') }));
  await key('Enter');
  await expectFocusOn(page, heading(page, t('Enter your join code')), 'the join heading');
  await tabTo(page, page.getByLabel(t('Join code')));
  await page.keyboard.type(code);
  await key('Enter');
  await expectFocusOn(page, heading(page, t('Class updates')), 'the home heading');

  // The tab bar comes after the screen; it says which tab is the current one.
  const bar = page.getByRole('navigation', { name: 'Main' });
  const home = bar.getByRole('link', { name: t('Home') });
  await tabTo(page, home);
  assert.equal(await home.getAttribute('aria-current'), 'page');
  const messages = bar.getByRole('link', { name: t('Messages') });
  await tabTo(page, messages, { most: 1 });
  await key('Enter');
  await expectFocusOn(page, heading(page, t('Messages')), 'the messages heading');
  assert.equal(await messages.getAttribute('aria-current'), 'page');
  assert.equal(await home.getAttribute('aria-current'), null);
}

test('a teacher signs up, sets up, adds a student and invites the family, and the family joins, by keyboard alone', async () => {
  const page = await freshPage(WIDE);
  const key = (name) => page.keyboard.press(name);
  const email = uniqueEmail('keyboard-teacher');
  await page.goto(`${BASE}/`);
  await tabTo(page, page.getByRole('button', { name: /^I’m a teacher or school staff\./ }));
  await key('Enter');
  await expectFocusOn(page, heading(page, 'Create your account'), 'the sign-up heading');
  await tabTo(page, page.getByLabel('Your full name'));
  await page.keyboard.type('Rosa Delgado');
  await tabTo(page, page.getByLabel('Email'));
  await page.keyboard.type(email);
  await tabTo(page, page.getByLabel('Password', { exact: true }));
  await page.keyboard.type(PASSWORD);
  // The languages are one stop; the arrows choose another (the screen turns Spanish) and back.
  const english = page.getByRole('radio', { name: 'English' });
  await tabTo(page, english, { most: 2 });
  await key('ArrowRight');
  await page.locator('html[lang="es"]').waitFor();
  assert.equal(await english.getAttribute('aria-checked'), 'false');
  await key('ArrowLeft');
  await page.locator('html[lang="en"]').waitFor();
  assert.equal(await isFocused(english), true);
  await tabTo(page, page.getByRole('checkbox', { name: 'I’m 18 or older.' }), { most: 1 });
  await key('Space');
  await tabTo(page, page.getByRole('button', { name: 'Create account' }), { most: 1 });
  await key('Enter');
  await expectFocusOn(page, heading(page, 'Check your email'), 'the sent heading');

  await page.goto(await mailedLink(page, email));
  await tabTo(page, page.getByRole('button', { name: 'Confirm my email' }));
  await key('Enter');
  await expectFocusOn(page, heading(page, 'Set up your classroom'), 'the onboarding heading');
  await tabTo(page, page.getByRole('switch', { name: /^I write IEPs/ }));
  await key('Space');
  await tabTo(page, page.getByRole('button', { name: 'Create workspace' }), { most: 1 });
  await key('Enter');
  await expectFocusOn(page, heading(page, 'Class updates'), 'the home heading');

  // The rail comes before the screen, so Shift+Tab reaches it; it marks the current tab.
  const rail = page.getByRole('navigation', { name: 'Main' });
  assert.equal(await rail.getByRole('link', { name: 'Home' }).getAttribute('aria-current'), 'page');
  const studentsTab = rail.getByRole('link', { name: 'Students' });
  await tabTo(page, studentsTab, { backwards: true });
  await key('Enter');
  await expectFocusOn(page, heading(page, 'Students'), 'the students heading');
  assert.equal(await studentsTab.getAttribute('aria-current'), 'page');

  await tabTo(page, page.getByRole('button', { name: 'Add your first student' }));
  await key('Enter');
  await expectFocusOn(page, heading(page, 'Add a student'), 'the add-a-student heading');
  await tabTo(page, page.getByLabel('Class name'));
  await page.keyboard.type('Room 12 Resource');
  await tabTo(page, page.getByLabel('First name'));
  await page.keyboard.type('Maya');
  await tabTo(page, page.getByLabel('Last name'));
  await page.keyboard.type('Ruiz');
  // Consent starts at "Not sure yet", the group's one stop; Home chooses the first option.
  await tabTo(page, page.getByRole('radio', { name: 'Not sure yet' }));
  await key('Home');
  const granted = page.getByRole('radio', { name: 'Consent given' });
  assert.equal(await granted.getAttribute('aria-checked'), 'true');
  assert.equal(await isFocused(granted), true);
  await tabTo(page, page.getByRole('button', { name: 'Save student' }));
  await key('Enter');
  await expectFocusOn(page, heading(page, 'Maya Ruiz'), 'the record heading');

  // The invite button gives way to the code; focus stays in the family card, on its heading.
  await tabTo(page, page.getByRole('button', { name: 'Invite a family member' }));
  await key('Enter');
  await page.getByText(/^Share this code with Maya’s parent or guardian\./).waitFor();
  await expectFocusVisible(page);
  assert.match(await page.evaluate(() => document.activeElement.tagName), /^H[1-3]$/);
  const code = (await page.locator('body').innerText()).match(/\b[A-Z0-9]{8}\b/)[0];

  // A dialog takes focus to its first control, keeps Tab inside, and Escape gives focus back.
  const remove = page.getByRole('button', { name: 'Remove Maya Ruiz from the roster' });
  await tabTo(page, remove);
  await key('Enter');
  const dialog = page.getByRole('alertdialog', { name: 'Remove Maya Ruiz from your roster?' });
  const cancel = dialog.getByRole('button', { name: 'Cancel' });
  const confirm = dialog.getByRole('button', { name: 'Remove student' });
  await expectFocusOn(page, cancel, 'the dialog’s first control');
  await key('Tab');
  await expectFocusOn(page, confirm, 'the dialog’s last control');
  await key('Tab');
  await expectFocusOn(page, cancel, 'the dialog’s first control again');
  await key('Shift+Tab');
  await expectFocusOn(page, confirm, 'the dialog’s last control again');
  await key('Escape');
  await dialog.waitFor({ state: 'detached' });
  await expectFocusOn(page, remove, 'the control that opened the dialog');

  await familyJoinsByKeyboard(code);
});

/** Everything a user could press on the page that is covered, cut off or only reachable sideways. */
function lostControlsAndText(page) {
  return page.evaluate(() => {
    const problems = [];
    const describe = (element) =>
      `${element.tagName.toLowerCase()} "${(element.getAttribute('aria-label') ?? element.textContent ?? '').trim().slice(0, 50)}"`;
    if (document.documentElement.scrollWidth > innerWidth + 1) problems.push('the page scrolls sideways');
    const controls = document.querySelectorAll('button, a[href], input, textarea, select, [role="radio"], [role="checkbox"], [role="switch"]');
    for (const control of controls) {
      if (control.getClientRects().length === 0) continue;
      control.scrollIntoView({ block: 'center', inline: 'center' });
      // A link wrapped over two lines is checked on its first line.
      const box = control.getClientRects()[0];
      const x = Math.min(Math.max(box.left + box.width / 2, 0), innerWidth - 1);
      const y = Math.min(Math.max(box.top + box.height / 2, 0), innerHeight - 1);
      const hit = document.elementFromPoint(x, y);
      if (!hit || !(control === hit || control.contains(hit))) {
        problems.push(`${describe(control)} is covered${hit ? ` by ${describe(hit)}` : ''} or out of reach`);
      }
    }
    // Text cut short by its box (not the page's own scrolling areas).
    for (const element of document.querySelectorAll('body *')) {
      const style = getComputedStyle(element);
      if (!['hidden', 'clip'].includes(style.overflowX) && !['hidden', 'clip'].includes(style.overflowY)) continue;
      if (!element.textContent.trim() || element.closest('[aria-hidden="true"]')) continue;
      const cutAcross = style.overflowX !== 'visible' && element.scrollWidth > element.clientWidth + 1;
      const cutDown = style.overflowY !== 'visible' && element.scrollHeight > element.clientHeight + 1;
      if (cutAcross || cutDown) problems.push(`${describe(element)} is cut off`);
    }
    return problems;
  });
}

test('text at twice its size loses no content or control, signed out and in', async () => {
  // A 1240 × 820 window zoomed to 200 % lays the page out in 620 × 410 pixels at twice the density.
  const orgId = addSchool('Zoom Elementary');
  const manager = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const studentId = sql(`insert into public.students (org_id, first_name, last_name, grade) values (${quoted(orgId)}, 'Maya', 'Ruiz', '3') returning id`);
  sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(studentId)}, ${quoted(manager.userId)}, 'full')`);
  const page = await freshPage({ width: WIDE.width / 2, height: WIDE.height / 2 }, { deviceScaleFactor: 2 });

  const screens = [
    ['/', 'Welcome to Velmora'],
    ['/sign-up?as=district', 'Set up your school or district'],
    ['/sign-in', 'Sign in'],
  ];
  for (const [path, title] of screens) {
    await page.goto(`${BASE}${path}`);
    await heading(page, title).waitFor();
    assert.deepEqual(await lostControlsAndText(page), [], path);
  }
  await signIn(page, manager.email);
  await heading(page, 'Class updates').waitFor({ timeout: 30_000 });
  for (const [path, title] of [['/students', 'Students'], [`/student/${studentId}`, 'Maya Ruiz'], ['/student/new', 'Add a student']]) {
    await page.goto(`${BASE}${path}`);
    await heading(page, title).waitFor({ timeout: 30_000 });
    await page.getByRole('progressbar').waitFor({ state: 'detached' });
    assert.deepEqual(await lostControlsAndText(page), [], path);
  }
});

/**
 * What on the page moves now or would move on a change: CSS animations and transitions longer
 * than a frame, and script animations, but for what shows that work is going on (a busy spinner).
 */
const movingParts = (page) =>
  page.evaluate(() => {
    const essential = (element) => !!element?.closest?.('[data-motion="essential"]');
    const seconds = (list) => Math.max(...list.split(',').map((value) => parseFloat(value) * (value.trim().endsWith('ms') ? 0.001 : 1)));
    const moving = [];
    for (const element of document.querySelectorAll('body *')) {
      if (essential(element)) continue;
      const style = getComputedStyle(element);
      const name = `${element.tagName.toLowerCase()}.${element.className}`;
      if (style.animationName !== 'none' && seconds(style.animationDuration) > 0.02) moving.push(`animation ${style.animationName} on ${name}`);
      if (seconds(style.transitionDuration) > 0.02) moving.push(`transition of ${style.transitionProperty} on ${name}`);
    }
    for (const animation of document.getAnimations()) {
      // Like the style check above, motion of a frame or less (what reduced motion shortens
      // transitions to) is not motion; catching one mid-run is a matter of timing.
      const lasts = Number(animation.effect?.getComputedTiming().duration) || 0;
      if (animation.playState === 'running' && lasts > 20 && !essential(animation.effect?.target)) moving.push(`script animation on ${animation.effect?.target?.tagName}`);
    }
    return [...new Set(moving)];
  });

test('with reduced motion nothing moves but a busy spinner, and loading placeholders are hidden from assistive technology', async () => {
  const orgId = addSchool('Still Waters School');
  const manager = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const studentId = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, 'Eli', 'Stone') returning id`);
  sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(studentId)}, ${quoted(manager.userId)}, 'full')`);
  const page = await freshPage(WIDE, { reducedMotion: 'reduce' });
  await page.goto(`${BASE}/sign-in`);
  await signIn(page, manager.email);
  await heading(page, 'Class updates').waitFor({ timeout: 30_000 });

  // The roster is held back a moment, so its loading placeholders can be looked at.
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route(/\/rest\/v1\/students\?/, async (route) => {
    await held;
    await route.continue();
  });
  await page.goto(`${BASE}/students`);
  const placeholders = page.getByRole('progressbar', { name: 'Loading' });
  await placeholders.waitFor();
  assert.equal(await placeholders.getAttribute('aria-busy'), 'true');
  assert.equal(await placeholders.locator(':scope > [aria-hidden="true"]').count(), 1);
  assert.deepEqual(await movingParts(page), []);
  await expectAccessible(page, 'roster, loading');
  release();
  await page.getByRole('button', { name: /Eli Stone/ }).waitFor();
  await page.unroute(/\/rest\/v1\/students\?/);

  await page.goto(`${BASE}/student/${studentId}`);
  const remove = page.getByRole('button', { name: 'Remove Eli Stone from the roster' });
  const dialog = page.getByRole('alertdialog');
  await remove.click();
  await dialog.waitFor();
  assert.deepEqual(await movingParts(page), []);
  await page.keyboard.press('Escape');

  // Without the setting the same dialog fades in, so the check above sees what it should.
  await page.emulateMedia({ reducedMotion: 'no-preference' });
  await remove.click();
  await dialog.waitFor();
  assert.notDeepEqual(await movingParts(page), []);
});
