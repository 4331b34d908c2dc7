// Screenshots of messaging: the conversation list, a conversation with a family (their messages,
// an auto-reply, a protected message still locked, an urgent one) and the new-conversation screen,
// as a case manager in English and as a family member in Arabic (right to left), wide (1240×820)
// and narrow (420×800). Run it through with-throwaway-server; it writes full-page PNGs into the
// given folder.
import { mkdirSync } from 'node:fs';
import { textsIn } from '../browser/a11y.mjs';
import { addMember, addSchool, BASE, launchBrowser, quoted, sql } from '../browser/harness.mjs';
import { fullPageShot } from './fullPageShot.mjs';
import { signedInPage } from './signedInPage.mjs';

const outDir = process.argv[2] ?? '/tmp/velmora-messaging';
mkdirSync(outDir, { recursive: true });
const SIZES = { wide: { width: 1240, height: 820 }, narrow: { width: 420, height: 800 } };
const AUTO_REPLY =
  "Thanks for your message! I'm outside my school hours right now and will reply during the school day. If this is an emergency, please call the school office.";

const orgId = addSchool('Oak School');
const cm = addMember(orgId, 'case_manager', 'Carmen Mendez');
const provider = addMember(orgId, 'service_provider', 'Sam Patel');
const parent = addMember(orgId, 'guardian', 'Amal Haddad');
const otherParent = addMember(orgId, 'guardian', 'Luis Ruiz');
sql(`update public.profiles set preferred_language = 'ar' where id = ${quoted(parent.userId)}`);
const student = (first, last) =>
  sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, ${quoted(first)}, ${quoted(last)}) returning id`);
const sara = student('Sara', 'Haddad');
const maya = student('Maya', 'Ruiz');
for (const [kid, guardian] of [[sara, parent], [maya, otherParent]]) {
  sql(`insert into public.student_team (student_id, user_id, scope) values
       (${quoted(kid)}, ${quoted(cm.userId)}, 'full'), (${quoted(kid)}, ${quoted(provider.userId)}, 'full')`);
  sql(`insert into public.student_guardians (student_id, user_id, relationship) values (${quoted(kid)}, ${quoted(guardian.userId)}, 'parent')`);
}

function conversation(kidId, title, members, minutesAgo) {
  const id = sql(`insert into public.conversations (org_id, kind, student_id, title, created_by, last_message_at)
    values (${quoted(orgId)}, ${kidId ? "'family'" : "'staff'"}, ${kidId ? quoted(kidId) : 'null'}, ${title ? quoted(title) : 'null'},
            ${quoted(cm.userId)}, now() - make_interval(mins => ${minutesAgo})) returning id`);
  sql(`insert into public.conversation_members (conversation_id, user_id)
       select ${quoted(id)}, u from unnest(array[${members.map((m) => quoted(m.userId)).join(',')}]::uuid[]) u`);
  return id;
}
// One message `minutesAgo` before now; `extra` sets the other columns.
function message(conversationId, sender, minutesAgo, body, language, extra = {}) {
  const columns = { body, source_language: language, translations: null, sensitivity: 'normal', urgent: false, is_auto_reply: false, ...extra };
  return sql(`insert into public.messages (conversation_id, org_id, sender_id, body, source_language, translations, sensitivity, urgent, is_auto_reply, created_at)
    values (${quoted(conversationId)}, ${quoted(orgId)}, ${quoted(sender.userId)}, ${columns.body === null ? 'null' : quoted(columns.body)},
            ${quoted(columns.source_language)}, ${columns.translations ? `${quoted(JSON.stringify(columns.translations))}::jsonb` : 'null'},
            ${quoted(columns.sensitivity)}, ${columns.urgent}, ${columns.is_auto_reply}, now() - make_interval(mins => ${minutesAgo})) returning id`);
}

// The family conversation about Sara: an evening question answered by the auto-reply, then the
// morning's protected and urgent messages, and the family's answer.
const withFamily = conversation(sara, null, [cm, parent], 5);
message(withFamily, parent, 900, 'مساء الخير، هل يمكننا التحدث عن واجبات سارة المنزلية هذا الأسبوع؟', 'ar',
  { translations: { en: 'Good evening, could we talk about Sara’s homework this week?' } });
message(withFamily, cm, 899, AUTO_REPLY, 'en', {
  is_auto_reply: true,
  translations: { ar: 'شكراً لرسالتك! أنا خارج ساعات الدوام المدرسي الآن وسأرد خلال اليوم الدراسي. في حالة الطوارئ، يرجى الاتصال بمكتب المدرسة.' },
});
message(withFamily, cm, 60, 'Good morning! Yes, of course. I will send her reading log home today.', 'en',
  { translations: { ar: 'صباح الخير! نعم بالطبع. سأرسل سجل القراءة الخاص بها إلى المنزل اليوم.' } });
const locked = message(withFamily, cm, 50, null, 'en', { sensitivity: 'iep' });
sql(`insert into app_private.sensitive_message_texts (message_id, body) values (${quoted(locked)}, 'Sara’s updated reading goals are in her IEP draft.')`);
message(withFamily, cm, 40, 'Please call the office before 2 pm today about pick-up.', 'en',
  { urgent: true, translations: { ar: 'يرجى الاتصال بالمكتب قبل الساعة الثانية ظهراً اليوم بخصوص موعد الاستلام.' } });
message(withFamily, parent, 5, 'شكراً، سأتصل الآن.', 'ar', { translations: { en: 'Thank you, I will call now.' } });
sql(`update public.conversation_members set last_read_at = now() - interval '4 minutes' where conversation_id = ${quoted(withFamily)} and user_id = ${quoted(parent.userId)}`);

// The case manager's other conversations: a named staff one, an unread family one, a new empty one.
const staffRoom = conversation(null, 'Reading group planning', [cm, provider], 120);
message(staffRoom, provider, 120, 'Can we move Thursday’s group to room 12?', 'en');
const withLuis = conversation(maya, null, [cm, otherParent], 30);
message(withLuis, otherParent, 30, 'Maya forgot her lunch box at school.', 'en');
sql(`update public.conversation_members set last_read_at = now() - interval '1 day' where user_id = ${quoted(cm.userId)}`);
sql(`update public.conversation_members set last_read_at = now() where conversation_id = ${quoted(staffRoom)} and user_id = ${quoted(cm.userId)}`);
conversation(null, 'IEP meeting logistics', [cm, provider], 2000);
sql(`update public.conversations set last_message_at = null where title = 'IEP meeting logistics'`);

const browser = await launchBrowser();
const signedIn = (viewport, who, locale) => signedInPage(browser, who.email, { viewport, locale });
const shoot = (page, name) => fullPageShot(page, outDir, name);

try {
  for (const [size, viewport] of Object.entries(SIZES)) {
    for (const [locale, who, other, student] of [['en', cm, 'Amal Haddad', 'Sara H.'], ['ar', parent, 'Carmen Mendez', 'Sara H.']]) {
      const t = textsIn(locale);
      const page = await signedIn(viewport, who, locale);
      await page.goto(`${BASE}/messages`);
      await page.getByRole('button', { name: new RegExp(other) }).first().waitFor({ timeout: 30_000 });
      await shoot(page, `messages-list-${locale}-${size}`);

      await page.goto(`${BASE}/conversation/${withFamily}`);
      await page.getByRole('button', { name: new RegExp(`${t('IEP message')} ${t('Tap to view')}`) }).waitFor({ timeout: 30_000 });
      await page.getByText(t('Urgent'), { exact: true }).waitFor();
      await shoot(page, `conversation-${locale}-${size}`);

      await page.goto(`${BASE}/conversation/new`);
      await page.getByRole('heading', { name: t('New conversation') }).waitFor();
      if (student) await page.getByRole('radio', { name: student }).click();
      await page.getByRole('checkbox').first().waitFor({ timeout: 30_000 });
      await shoot(page, `new-conversation-${locale}-${size}`);
      await page.context().close();
    }
  }
} finally {
  await browser.close();
}
console.log(`screenshots in ${outDir}`);
