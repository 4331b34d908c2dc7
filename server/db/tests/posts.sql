-- Class updates: who reads posts and what hangs off them, direct writes, the procedures, the
-- photo bucket, translations, the scheduled-post job, the log and a classroom move.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
\ir fixtures/posts.sql
select plan(89);
grant select on made to service_role;

-- Reading posts, by role: the scheduled one only by its author, the withdrawn one only by its
-- author, another class's and another child's posts by nobody of the wrong family.
select is(pg_temp.seen(who, pg_temp.post_names('select id from public.posts')), expected, 'posts: ' || who || ' reads ' || why)
from (values
  ('cm', 'art,class,gone,maya,sched,zoe', 'their class, their own scheduled and withdrawn posts, Art through Maya'),
  ('coord', 'art,ben,class,maya,zoe', 'every published post'),
  ('teacher', 'art,ben,class,maya', 'their class, and Room 12''s through Maya on their team'),
  ('provider', 'art,class,maya', 'the posts of Maya''s classes and Maya''s own'),
  ('para', '', 'nothing without a class or team'),
  ('boss', '', 'nothing as an administrator'),
  ('parent', 'art,class,maya', 'the classes of their child and their child''s own'),
  ('exparent', '', 'nothing once restricted'),
  ('benmom', 'art,ben', 'only Art, not Room 12 nor Maya''s'),
  ('outsider', '', 'nothing of another workspace')
) t(who, expected, why);

select is(pg_temp.seen('parent', 'select count(*) from public.posts where published_at > now() or deleted_at is not null'), '0',
          'posts: a family never gets a scheduled or withdrawn post');

-- A family member who is taken out of the class (their child is) or whose child is removed
-- reads nothing of it any more.
select pg_temp.act_as('cm');
delete from public.class_enrollments where class_id = pg_temp.made('room12') and student_id = pg_temp.made('maya');
select is(pg_temp.seen('parent', pg_temp.post_names('select id from public.posts')), 'art', 'posts: a child taken out of the class takes the class''s posts with them');
select pg_temp.as_system();
insert into public.class_enrollments values (pg_temp.made('room12'), pg_temp.made('maya'));

-- Tags and acknowledgements: a family reads only its own.
select pg_temp.act_as('coord');
insert into made values ('both_post', public.create_post(pg_temp.made('room12'), 'update', 'Both', null, 'tagged',
                         array[pg_temp.made('maya'), pg_temp.made('zoe')], '[]', true));
select pg_temp.as_system();
select is(pg_temp.seen(who, format('select s.first_name from public.post_tags t join public.students s on s.id = t.student_id where t.post_id = %L', pg_temp.made('both_post'))),
          expected, 'tags: ' || who)
from (values ('coord', 'Maya,Zoe'), ('parent', 'Maya'), ('benmom', '')) t(who, expected);
select pg_temp.act_as('parent');
select public.acknowledge_post(pg_temp.made('class_post'));
select public.acknowledge_post(pg_temp.made('class_post'));
select pg_temp.as_system();
insert into public.post_acknowledgements values (pg_temp.made('class_post'), pg_temp.uid('benmom'));
select is(pg_temp.seen(who, format('select p.full_name from public.post_acknowledgements a join public.profiles p on p.id = a.user_id where a.post_id = %L', pg_temp.made('class_post'))),
          expected, 'acknowledgements: ' || who)
from (values ('cm', 'Benmom,Parent'), ('parent', 'Parent'), ('teacher', 'Benmom,Parent')) t(who, expected);

-- Direct writes.
select is(pg_temp.attempt(who, format(statement, pg_temp.made('class_post'), pg_temp.uid(who))), expected, 'write: ' || why)
from (values
  ('cm', $$insert into public.posts (org_id, class_id, kind, body, audience) select org_id, class_id, 'update', 'x', 'class' from public.posts where id = '%s'$$,
   '42501 permission denied for table posts', 'no direct insert of a post'),
  ('cm', $$update public.posts set body = 'changed' where id = '%s'$$, '42501 permission denied for table posts', 'the text cannot be edited'),
  ('cm', $$update public.posts set translations = '{"es": "falso"}' where id = '%s'$$, '42501 permission denied for table posts', 'only the server writes translations'),
  ('teacher', $$update public.posts set deleted_at = now() where id = '%s'$$, 'ok 0', 'only the author withdraws'),
  ('parent', $$insert into public.post_reactions (post_id, user_id, emoji) values ('%s', '%s', '❤️')$$, 'ok 1', 'a family reacts to a post it reads'),
  ('parent', $$insert into public.post_reactions (post_id, user_id, emoji) values ('%s', '%s', '🤮')$$,
   '23514 new row for relation "post_reactions" violates check constraint "post_reactions_emoji_check"', 'only the five emoji'),
  ('benmom', $$insert into public.post_reactions (post_id, user_id, emoji) values ('%s', '%s', '❤️')$$,
   '42501 new row violates row-level security policy for table "post_reactions"', 'no reaction to an unreadable post'),
  ('parent', $$insert into public.post_media (post_id, storage_path, mime, width, height, position) values ('%s', 'x', 'image/jpeg', 1, 1, 0)$$,
   '42501 permission denied for table post_media', 'no direct insert of photos'),
  ('parent', $$insert into public.post_tags values ('%s', '%s')$$, '42501 permission denied for table post_tags', 'no direct tags')
) t(who, statement, expected, why);
select is(pg_temp.attempt('parent', format($$insert into public.post_reactions (post_id, user_id, emoji) values (%L, %L, '👍')$$,
          pg_temp.made('class_post'), pg_temp.uid('cm'))),
          '42501 new row violates row-level security policy for table "post_reactions"', 'write: no reaction in another''s name');

-- A withdrawal is stamped with the server's time and is final.
select pg_temp.act_as('cm');
update public.posts set deleted_at = '2000-01-01' where id = pg_temp.made('maya_post');
select pg_temp.as_system();
select ok((select deleted_at > now() - interval '1 minute' from public.posts where id = pg_temp.made('maya_post')), 'withdraw: the server''s time, not the client''s');
select is(pg_temp.attempt('cm', format($$update public.posts set deleted_at = null where id = %L$$, pg_temp.made('maya_post'))), 'ok 0', 'withdraw: cannot be undone');
select is((select count(*) from public.audit_log where entity_type = 'posts' and action = 'withdraw'
           and metadata ->> 'id' = pg_temp.made('maya_post')::text and not metadata ? 'body'), 1::bigint, 'log: the withdrawal, without its text');

-- create_post refusals.
select pg_temp.add_photo('cm', 'room12', '00000000-0000-4000-8000-000000000001');
select pg_temp.add_photo('cm', 'room12', '00000000-0000-4000-8000-000000000002');
select pg_temp.add_photo('teacher', 'room12', '00000000-0000-4000-8000-000000000003');
select pg_temp.add_photo('cm', 'art', '00000000-0000-4000-8000-000000000004');
create temporary table photo (what text, media jsonb);
grant select on photo to authenticated;
insert into photo select n, jsonb_build_array(jsonb_build_object('path', pg_temp.made('oak') || '/' || pg_temp.made(c) || '/00000000-0000-4000-8000-00000000000' || n || '.jpg',
                                                           'mime', 'image/jpeg', 'width', 2048, 'height', 1536))
from (values ('1', 'room12'), ('2', 'room12'), ('3', 'room12'), ('4', 'art')) t(n, c);
select is(pg_temp.attempt(who, format('select public.create_post(%L, %L, %L, null, %L, %L::uuid[], %L::jsonb, false, %L)',
                                     pg_temp.made(klass), kind, body, audience, tags, coalesce((select media from photo where what = ph), '[]'), unpictured)),
          expected, 'create_post: ' || why)
from (values
  ('parent', 'room12', 'update', 'hi', 'class', '{}', null, false, '42501 You cannot post to this class.', 'a family cannot post'),
  ('para', 'room12', 'update', 'hi', 'class', '{}', null, false, '42501 You cannot post to this class.', 'a para may not post'),
  ('outsider', 'room12', 'update', 'hi', 'class', '{}', null, false, '42501 You cannot post to this class.', 'another workspace'),
  ('provider', 'room12', 'update', 'hi', 'class', '{}', null, false, '42501 Only the class''s teachers can post to the whole class.', 'the whole class needs its teacher'),
  ('cm', 'room12', 'gossip', 'hi', 'class', '{}', null, false, '22023 Unknown kind of update.', 'unknown kind'),
  ('cm', 'room12', 'update', '  ', 'class', '{}', null, false, '22023 Add a message or at least one photo.', 'empty without photos'),
  ('cm', 'room12', 'update', 'hi', 'tagged', '{}', null, false, '22023 Tag at least one student.', 'tagged needs a tag'),
  ('cm', 'room12', 'update', 'hi', 'tagged', '{' || pg_temp.made('pia') || '}', null, false, '22023 Tag only students of this class.', 'another workspace''s student'),
  ('cm', 'room12', 'update', 'hi', 'tagged', '{' || pg_temp.made('leo') || '}', null, false, '22023 Tag only students of this class.', 'a student of no class'),
  ('cm', 'room12', 'update', '', 'class', '{}', '1', false, '22023 Tag every student in the photos.', 'photos to the class need tags or the no-one switch'),
  ('cm', 'room12', 'update', '', 'class', '{' || pg_temp.made('maya') || '}', '1', false, '22023 Maya Ruiz without photo consent; send privately instead.', 'no consent to the class'),
  ('cm', 'room12', 'update', '', 'tagged', '{' || pg_temp.made('maya') || ',' || pg_temp.made('leo') || '}', '1', false, '22023 Tag only students of this class.', 'tags checked before consent'),
  ('cm', 'room12', 'update', '', 'class', '{}', '3', true, '22023 A photo was not uploaded for this class.', 'another person''s upload'),
  ('cm', 'room12', 'update', '', 'class', '{}', '4', true, '22023 A photo was not uploaded for this class.', 'another class''s photo path')
) t(who, klass, kind, body, audience, tags, ph, unpictured, expected, why);
select is(pg_temp.attempt('coord', format('select public.create_post(%L, %L, %L, null, %L, %L::uuid[], %L::jsonb)', pg_temp.made('room12'), 'update', '', 'tagged',
          '{' || pg_temp.made('maya') || ',' || pg_temp.made('zoe') || '}', (select media from photo where what = '1'))),
          '22023 A photo was not uploaded for this class.', 'create_post: only the uploader attaches a photo');
select is(pg_temp.attempt('cm', format('select public.create_post(%L, %L, %L, null, %L, %L::uuid[], %L::jsonb)', pg_temp.made('room12'), 'update', 'x', 'class', '{}',
          '[{"path": "a", "mime": "image/png", "width": 10, "height": 10}]')),
          '22023 Each photo must be a JPEG of at most 2048 by 2048 pixels.', 'create_post: not a JPEG entry');
select is(pg_temp.attempt('cm', format('select public.create_post(%L, %L, %L, null, %L, %L::uuid[], %L::jsonb)', pg_temp.made('room12'), 'update', 'x', 'class', '{}',
          (select jsonb_agg(e) from photo, jsonb_array_elements(media || media || media || media) e where what in ('1','2','3')))),
          '22023 At most 10 photos.', 'create_post: more than ten photos');

-- Accepted: a single tagged student without consent, a class post nobody is pictured in, Zoe
-- (consent) to the class; photos keep their order.
select is(pg_temp.attempt('cm', format('select public.create_post(%L, %L, %L, null, %L, %L::uuid[], %L::jsonb)', pg_temp.made('room12'), 'update', '', 'tagged',
          '{' || pg_temp.made('maya') || '}', (select media from photo where what = '1'))), 'ok 1', 'create_post: one tagged student without consent, privately');
select pg_temp.act_as('cm');
insert into made values ('photo_post', public.create_post(pg_temp.made('room12'), 'update', '', null, 'class', '{}',
    (select jsonb_agg(e order by what desc) from photo, jsonb_array_elements(media) e where what in ('1', '2')), false, true));
select pg_temp.as_system();
select is((select string_agg(right(storage_path, 5) || '@' || position, ',' order by position) from public.post_media where post_id = pg_temp.made('photo_post')),
          '2.jpg@0,1.jpg@1', 'create_post: photos in list order');
select is((select (no_students_pictured, source_language, body) from public.posts where id = pg_temp.made('photo_post')),
          (true, 'en'::text, ''::text), 'create_post: flag kept, author''s language, empty body with photos');
select is((select metadata - 'id' - 'class_id' from public.audit_log where entity_type = 'posts' and action = 'create' and metadata ->> 'id' = pg_temp.made('photo_post')::text),
          '{"photos": 2, "tagged": 0, "audience": "class", "scheduled": false, "no_students_pictured": true}'::jsonb, 'log: a post with photos, counts and flags only');
select is(pg_temp.attempt('cm', format('select public.create_post(%L, %L, %L, null, %L, %L::uuid[], %L::jsonb, false, true)', pg_temp.made('room12'), 'update', '', 'class', '{}',
          (select media from photo where what = '1'))), '22023 A photo was not uploaded for this class.', 'create_post: a photo already on a post');
select is((select count(*) from public.audit_log where entity_type = 'posts' and action = 'create' and metadata ->> 'id' = pg_temp.made('class_post')::text),
          0::bigint, 'log: nothing for a post without photos');

-- Photos in storage: upload paths and reads through the post.
select is(pg_temp.attempt(who, format($$insert into storage.objects (bucket_id, name, file_key) values ('post-media', %L || '/' || %L || '/' || gen_random_uuid() || '.jpg', md5('x'))$$,
                                     pg_temp.made(org), pg_temp.made(klass))), expected, 'upload: ' || why)
from (values
  ('cm', 'oak', 'room12', 'ok 1', 'to a class they may post to'),
  ('provider', 'oak', 'room12', 'ok 1', 'either audience'),
  ('parent', 'oak', 'room12', '42501 new row violates row-level security policy for table "objects"', 'not a family'),
  ('cm', 'pine', 'room12', '42501 new row violates row-level security policy for table "objects"', 'the class must be in the folder''s workspace'),
  ('outsider', 'oak', 'room12', '42501 new row violates row-level security policy for table "objects"', 'not another workspace')
) t(who, org, klass, expected, why);
select is(pg_temp.attempt('cm', format($$insert into storage.objects (bucket_id, name, file_key) values ('post-media', %L || '/' || %L || '/photo.png', md5('x'))$$,
          pg_temp.made('oak'), pg_temp.made('room12'))), '42501 new row violates row-level security policy for table "objects"', 'upload: only {uuid}.jpg names');
select is(pg_temp.attempt('cm', format($$update storage.objects set file_key = md5('y') where name like %L$$, '%000000000001.jpg')), 'ok 0', 'upload: never over an object');
select is(pg_temp.seen(who, $$select right(name, 5) from storage.objects where bucket_id = 'post-media' and name like '%-00000000000_.jpg'$$), expected, 'photo reads: ' || who)
from (values ('cm', '1.jpg,2.jpg,4.jpg'), ('parent', '1.jpg,2.jpg'), ('benmom', ''), ('teacher', '1.jpg,2.jpg,3.jpg'), ('outsider', '')) t(who, expected);

-- Acknowledging, seen records and reach.
select is(pg_temp.attempt(who, format('select public.acknowledge_post(%L)', pg_temp.made(post))), expected, 'acknowledge: ' || why)
from (values
  ('parent', 'class_post', 'ok 1', 'a repeat is a no-op'),
  ('parent', 'art_post', 'P0001 This update does not ask for acknowledgement.', 'only when asked'),
  ('cm', 'class_post', '42501 You cannot acknowledge this update.', 'staff do not acknowledge'),
  ('benmom', 'both_post', '42501 You cannot acknowledge this update.', 'not another family''s post')
) t(who, post, expected, why);
select is((select count(*) from public.post_acknowledgements where post_id = pg_temp.made('class_post') and user_id = pg_temp.uid('parent')), 1::bigint,
          'acknowledge: one row per family member');
select is(pg_temp.seen(who, format('select public.mark_posts_seen(array[%L, %L, %L]::uuid[])', pg_temp.made('class_post'), pg_temp.made('ben_post'), pg_temp.made('sched_post'))),
          expected, 'seen: ' || why)
from (values ('parent', '1', 'only the posts the family reads'), ('cm', '0', 'staff record nothing')) t(who, expected, why);
select is(pg_temp.attempt('parent', 'select public.mark_posts_seen(array(select gen_random_uuid() from generate_series(1, 201)))'),
          '22023 At most 200 updates at a time.', 'seen: over 200 ids refused');
select pg_temp.act_as('parent');
select public.mark_posts_seen(array[pg_temp.made('class_post')]);
select public.mark_posts_seen(array[pg_temp.made('class_post'), pg_temp.made('art_post')]);
select pg_temp.act_as('benmom');
select public.mark_posts_seen(array[pg_temp.made('art_post')]);
select pg_temp.as_system();
select is((select count(*) from public.post_seen where post_id = pg_temp.made('class_post')), 1::bigint, 'seen: first sight only');
-- Room 12 has Maya (family parent) and Zoe (family zoedad): two families. Art: Maya and Ben, both seen.
select is(pg_temp.seen(who, format($$select format('%%s %%s/%%s', replace(m.what, '_post', ''), r.families, r.seen) from public.post_reach(array[%L, %L, %L, %L]::uuid[]) r join made m on m.id = r.post_id$$,
          pg_temp.made('class_post'), pg_temp.made('art_post'), pg_temp.made('zoe_post'), pg_temp.made('sched_post'))), expected, 'reach: ' || why)
from (values
  ('cm', 'art 2/2,class 2/1,sched 2/0,zoe 1/0', 'counts families with unrestricted members and who saw'),
  ('teacher', 'art 2/2,class 2/1', 'only the posts they read'),
  ('parent', '', 'nothing for families')
) t(who, expected, why);

-- Translation: the source as the caller reads it; stored entries merge and never change.
select is(pg_temp.seen(who, format('select app_private.post_content(%L) - %L', pg_temp.made('class_post'), 'reader_languages')), expected, 'content: ' || who)
from (values
  ('parent', '{"texts": {"body": "Field trip on Friday", "title": "Trip"}, "translations": {}, "source_language": "en"}'),
  ('benmom', '')
) t(who, expected);
select pg_temp.act_as('parent');
update public.profiles set preferred_language = 'es' where id = pg_temp.uid('parent');
select pg_temp.act_as('cm');
select is(app_private.post_content(pg_temp.made('class_post')) -> 'reader_languages', '["en", "es"]'::jsonb, 'content: the author learns the readers'' languages');
select pg_temp.as_system();
set local role service_role;
select app_private.store_post_translations(pg_temp.made('class_post'), '{"es": {"title": "Excursión", "body": "Excursión el viernes"}}');
select is(app_private.store_post_translations(pg_temp.made('class_post'), '{"es": {"body": "otra"}, "fr": {"body": "Sortie vendredi"}}'),
          '{"es": "Excursión el viernes", "fr": "Sortie vendredi", "title:es": "Excursión"}'::jsonb, 'translations: merged, an existing entry kept');
reset role;

-- The scheduled job: nothing to do, then the post is announced (written again, photos and tags
-- kept) once its time has come; a withdrawn one never.
set local role service_role;
select is(app_private.publish_scheduled_posts(500), 0, 'job: nothing due');
reset role;
select pg_temp.act_as('cm');
insert into made values ('sched2_post', public.create_post(pg_temp.made('room12'), 'update', 'Later', null, 'tagged', array[pg_temp.made('maya')], '[]', false, false, now() + interval '5 minutes'));
insert into made values ('sched3_post', public.create_post(pg_temp.made('room12'), 'update', 'Cancelled', null, 'class', '{}', '[]', false, false, now() + interval '5 minutes'));
update public.posts set deleted_at = now() where id = pg_temp.made('sched3_post');
select pg_temp.as_system();
update public.posts set published_at = now() - interval '1 second' where id in (pg_temp.made('sched2_post'), pg_temp.made('sched3_post'));
update app_private.post_announcements_due set due_at = now() - interval '1 second';
set local role service_role;
select is(app_private.publish_scheduled_posts(500), 3, 'job: the due posts handled');
select is(app_private.publish_scheduled_posts(500), 0, 'job: each only once');
reset role;
select is(pg_temp.seen('parent', pg_temp.post_names($$select id from public.posts$$)), $$art,both,class,photo,sched2$$, $$job: the family reads the published post$$);
select is((select count(*) from public.post_tags where post_id = pg_temp.made('sched2_post')), 1::bigint, 'job: tags kept');

-- A moved classroom keeps its posts and photos.
select pg_temp.act_as('outsider');
insert into made values ('pine_class', public.create_class(pg_temp.made('pine'), 'Pine', '2026-2027'));
select pg_temp.as_system();
insert into public.class_enrollments values (pg_temp.made('pine_class'), pg_temp.made('pia'));
update public.students set media_consent = 'granted' where id = pg_temp.made('pia');
insert into storage.objects (bucket_id, name, owner, file_key, content_type)
values ('post-media', pg_temp.made('pine') || '/' || pg_temp.made('pine_class') || '/00000000-0000-4000-8000-000000000009.jpg', pg_temp.uid('outsider'), md5('p'), 'image/jpeg');
select pg_temp.act_as('outsider');
insert into made values ('pine_post', public.create_post(pg_temp.made('pine_class'), 'update', '', null, 'class', array[pg_temp.made('pia')],
    jsonb_build_array(jsonb_build_object('path', pg_temp.made('pine') || '/' || pg_temp.made('pine_class') || '/00000000-0000-4000-8000-000000000009.jpg', 'mime', 'image/jpeg', 'width', 10, 'height', 10))));
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('outsider'), 'case_manager');
select pg_temp.act_as('outsider');
select public.move_personal_workspace(pg_temp.made('pine'), pg_temp.made('oak'), null);
select pg_temp.as_system();
select is((select org_id from public.posts where id = pg_temp.made('pine_post')), pg_temp.made('oak'), 'move: the post follows its classroom');
select is(pg_temp.seen('coord', $$select count(*) from storage.objects where name like '%000000000009.jpg'$$), '1', 'move: its photo is read through the post');

select * from finish();
rollback;
