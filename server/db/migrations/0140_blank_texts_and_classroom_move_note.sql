-- Two promises the screens make that the database now keeps.
--
-- Blank texts. `trim` takes off spaces only, so a message of line breaks, tabs or no-break spaces
-- passed as text. Every required or optional text the procedures clean now loses any white space
-- at either end, Unicode's included; what is left must still fit the limits.
--
-- The note to families when a teacher moves their classroom into a school or district. The move
-- screen promises it: each family of the classroom gets a short note, in their own language, that
-- the classroom is now part of the workspace. It is queued in the move's own transaction through
-- the move's extension point, once per family member.

-- The text without white space at either end: ASCII's, the no-break and typographic spaces, line
-- and paragraph separators, the ideographic space and the invisible zero-width space and byte
-- order mark, which all look like nothing on screen. Null is the empty text.
create or replace function public.trim_white_space(p_value text) returns text
language sql immutable set search_path = ''
as $$
  select regexp_replace(coalesce(p_value, ''),
    '^[\s\u00a0\u1680\u2000-\u200b\u2028\u2029\u202f\u205f\u3000\ufeff]+|[\s\u00a0\u1680\u2000-\u200b\u2028\u2029\u202f\u205f\u3000\ufeff]+$',
    '', 'g')
$$;

revoke all on function public.trim_white_space(text) from public, anon, authenticated, service_role;

create or replace function public.clean_required_text(p_value text, p_max integer, p_what text) returns text
language plpgsql immutable set search_path = ''
as $$
declare
    cleaned text := public.trim_white_space(p_value);
begin
    if length(cleaned) < 1 or length(cleaned) > p_max then
        raise exception '% must be 1 to % characters.', p_what, p_max using errcode = '22023';
    end if;
    return cleaned;
end
$$;

-- An optional text, trimmed; empty means none.
create or replace function public.clean_optional_text(p_value text, p_max integer, p_what text) returns text
language plpgsql immutable set search_path = ''
as $$
declare
    cleaned text := nullif(public.trim_white_space(p_value), '');
begin
    if length(cleaned) > p_max then
        raise exception '% must be at most % characters.', p_what, p_max using errcode = '22023';
    end if;
    return cleaned;
end
$$;

-- The note's texts, one row per language the profiles may choose; {classroom} and {org} stand for
-- the two names. A language without a row gets the English note.
create table app_private.classroom_move_note_texts (
    language text primary key,
    subject text not null check (subject like '%{org}%'),
    body text not null check (body like '%{org}%')
);

insert into app_private.classroom_move_note_texts (language, subject, body) values
  ('en', '{classroom} is now part of {org}',
   'Your child’s classroom “{classroom}” is now part of {org}. Nothing changes for you: you keep in touch with the teacher in Velmora as before. {org}’s settings now apply, such as how long messages are kept.'),
  ('es', '{classroom} ahora forma parte de {org}',
   'El salón de su hijo, «{classroom}», ahora forma parte de {org}. Para usted no cambia nada: sigue en contacto con el maestro en Velmora como antes. Ahora se aplica la configuración de {org}, por ejemplo cuánto tiempo se guardan los mensajes.'),
  ('zh', '{classroom} 现已归属 {org}',
   '您孩子的班级“{classroom}”现已归属 {org}。对您来说没有任何变化：您仍可像以前一样在 Velmora 中与老师保持联系。现在适用 {org} 的设置，例如消息保留多久。'),
  ('zh-Hant', '{classroom} 現已屬於 {org}',
   '您孩子的班級「{classroom}」現已屬於 {org}。對您來說沒有任何改變：您仍可像以前一樣在 Velmora 與老師保持聯繫。現在適用 {org} 的設定，例如訊息保留多久。'),
  ('vi', '{classroom} nay thuộc {org}',
   'Lớp học “{classroom}” của con quý vị nay thuộc {org}. Với quý vị, không có gì thay đổi: quý vị vẫn liên lạc với giáo viên trên Velmora như trước. Các cài đặt của {org} nay được áp dụng, như thời gian lưu tin nhắn.'),
  ('ar', 'أصبح {classroom} جزءًا من {org}',
   'أصبح فصل طفلك «{classroom}» جزءًا من {org}. لا شيء يتغير بالنسبة لك: ستبقى على تواصل مع المعلم في Velmora كما كان من قبل. تُطبَّق الآن إعدادات {org}، مثل مدة الاحتفاظ بالرسائل.'),
  ('tl', 'Bahagi na ng {org} ang {classroom}',
   'Bahagi na ng {org} ang klase ng inyong anak na “{classroom}”. Walang magbabago para sa inyo: patuloy kayong makikipag-ugnayan sa guro sa Velmora gaya ng dati. Masusunod na ang mga setting ng {org}, gaya ng kung gaano katagal itinatago ang mga mensahe.'),
  ('ko', '{classroom} 학급이 이제 {org}에 속합니다',
   '자녀의 학급 “{classroom}”이(가) 이제 {org}에 속합니다. 달라지는 것은 없습니다. 전과 같이 Velmora에서 선생님과 계속 연락할 수 있습니다. 이제 메시지 보관 기간 등 {org}의 설정이 적용됩니다.'),
  ('ru', 'Класс «{classroom}» теперь входит в {org}',
   'Класс вашего ребёнка «{classroom}» теперь входит в {org}. Для вас ничего не меняется: вы, как и раньше, общаетесь с учителем в Velmora. Теперь действуют настройки {org}, например срок хранения сообщений.'),
  ('ht', '{classroom} fè pati {org} kounye a',
   'Klas pitit ou a, “{classroom}”, fè pati {org} kounye a. Anyen pa chanje pou ou: w ap kontinye kominike ak pwofesè a nan Velmora menm jan ak anvan. Paramèt {org} yo aplike kounye a, tankou konbyen tan yo kenbe mesaj yo.'),
  ('pt', '{classroom} agora faz parte de {org}',
   'A turma do seu filho, “{classroom}”, agora faz parte de {org}. Nada muda para você: você continua em contato com o professor no Velmora como antes. Agora valem as configurações de {org}, como por quanto tempo as mensagens são guardadas.'),
  ('fr', '{classroom} fait désormais partie de {org}',
   'La classe de votre enfant, « {classroom} », fait désormais partie de {org}. Rien ne change pour vous : vous restez en contact avec l’enseignant dans Velmora comme avant. Les réglages de {org} s’appliquent désormais, comme la durée de conservation des messages.'),
  ('so', '{classroom} hadda waxay ka mid tahay {org}',
   'Fasalka ilmahaaga, “{classroom}”, hadda wuxuu ka mid yahay {org}. Waxba iskama beddelin adiga: waxaad sii wadaysaa xiriirka macallinka ee Velmora sidii hore. Dejinta {org} ayaa hadda dhaqan gashay, sida muddada fariimaha la hayo.'),
  ('hmn', '{classroom} tam sim no yog ib feem ntawm {org}',
   'Koj tus menyuam chav kawm “{classroom}” tam sim no yog ib feem ntawm {org}. Tsis muaj dab tsi hloov rau koj: koj tseem sib txuas lus nrog tus xib fwb hauv Velmora ib yam li qub. {org} cov kev teeb tsa siv tam sim no, xws li khaws cov xov ntev li cas.'),
  ('uk', 'Клас «{classroom}» тепер належить до {org}',
   'Клас вашої дитини «{classroom}» тепер належить до {org}. Для вас нічого не змінюється: ви, як і раніше, спілкуєтеся з учителем у Velmora. Тепер діють налаштування {org}, наприклад строк зберігання повідомлень.'),
  ('ps', '{classroom} اوس د {org} برخه ده',
   'ستاسو د ماشوم ټولګی «{classroom}» اوس د {org} برخه ده. ستاسو لپاره هېڅ نه بدلېږي: تاسو لکه د پخوا په څېر په Velmora کې له ښوونکي سره په اړیکه کې پاتې کېږئ. اوس د {org} امستنې پلي کېږي، لکه پیغامونه څومره وخت ساتل کېږي.'),
  ('fa', '{classroom} اکنون بخشی از {org} است',
   'صنف فرزند شما، «{classroom}»، اکنون بخشی از {org} است. برای شما چیزی تغییر نمی‌کند: مانند گذشته در Velmora با معلم در ارتباط می‌مانید. اکنون تنظیمات {org}، مثل مدت نگه‌داری پیام‌ها، اعمال می‌شود.'),
  ('sw', '{classroom} sasa ni sehemu ya {org}',
   'Darasa la mtoto wako, “{classroom}”, sasa ni sehemu ya {org}. Hakuna kinachobadilika kwako: utaendelea kuwasiliana na mwalimu kwenye Velmora kama awali. Mipangilio ya {org} sasa inatumika, kama muda ambao ujumbe huhifadhiwa.'),
  ('ja', '{classroom}は{org}の一部になりました',
   'お子さまのクラス「{classroom}」は{org}の一部になりました。ご家庭で必要な手続きはありません。これまでどおり Velmora で先生と連絡を取り合えます。メッセージの保存期間など、今後は{org}の設定が適用されます。'),
  ('hi', '{classroom} अब {org} का हिस्सा है',
   'आपके बच्चे की कक्षा “{classroom}” अब {org} का हिस्सा है। आपके लिए कुछ नहीं बदलता: आप पहले की तरह Velmora में शिक्षक से जुड़े रहेंगे। अब {org} की सेटिंग लागू होती हैं, जैसे संदेश कितने समय तक रखे जाते हैं।');

-- A note's text with the two names put in. The names go in as they are, in one pass, so a name
-- that itself holds "{org}" is never filled in again.
create or replace function app_private.fill_move_note(p_text text, p_classroom text, p_org text) returns text
language sql immutable set search_path = ''
as $$
  select format(replace(replace(replace(p_text, '%', '%%'), '{classroom}', '%1$s'), '{org}', '%2$s'), p_classroom, p_org)
$$;

-- Queues the note to every family of the classroom: each unrestricted family member of one of its
-- students, with an active family membership of the classroom. Runs before the memberships and
-- students move, so the classroom's families are still told apart from the workspace's own.
create or replace function app_private.queue_classroom_move_notes(p_from uuid, p_to uuid) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    queued integer;
begin
    insert into app_private.outgoing_mail (user_id, kind, subject, body, link)
    select f.user_id, 'classroom_moved',
           left(app_private.fill_move_note(t.subject, classroom.name, target.name), 300),
           left(app_private.fill_move_note(t.body, classroom.name, target.name), 4000),
           '/'
    from (select distinct m.user_id
          from public.memberships m
          join public.student_guardians g on g.user_id = m.user_id and not g.access_restricted
          join public.students s on s.id = g.student_id and s.org_id = p_from and s.archived_at is null
          where m.org_id = p_from and m.role = 'guardian' and m.status = 'active') f
    join public.profiles p on p.id = f.user_id
    join public.organizations classroom on classroom.id = p_from
    join public.organizations target on target.id = p_to
    join app_private.classroom_move_note_texts t
      on t.language = coalesce((select x.language from app_private.classroom_move_note_texts x
                                where x.language = p.preferred_language), 'en');
    get diagnostics queued = row_count;
    return queued;
end
$$;

-- The memberships' move rule, now telling the families first. The move runs each table's hook
-- once, inside its transaction, so each family member is told once and only when the move holds.
create or replace function app_private.move_memberships_and_tell_families(p_from uuid, p_to uuid, p_school uuid)
returns void
language plpgsql security definer set search_path = ''
as $$
begin
    perform app_private.queue_classroom_move_notes(p_from, p_to);
    perform app_private.move_memberships(p_from, p_to, p_school);
end
$$;

revoke all on function app_private.fill_move_note(text, text, text),
    app_private.queue_classroom_move_notes(uuid, uuid),
    app_private.move_memberships_and_tell_families(uuid, uuid, uuid) from public;

update app_private.workspace_move_rules
set hook = 'app_private.move_memberships_and_tell_families(uuid, uuid, uuid)',
    why = 'People already in the target keep their membership there; the classroom''s families are told it moved.'
where table_name = 'public.memberships'::regclass;
