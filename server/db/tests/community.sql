-- Moderators, the community board (who reads and writes what, author fields, mutes, name blocking,
-- flood limits), reports, reviews and the moderator's hand on listings.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
\ir fixtures/marketplace.sql
\ir fixtures/community.sql
select * from no_plan();

-- Moderators: named by the operator only.
select is(pg_temp.seen(who, 'select public.am_i_moderator()'), expected, 'am_i_moderator: ' || who)
from (values ('mod', 'true'), ('cm', 'false'), ('nobody', 'false')) t(who, expected);
select is(pg_temp.outcome('anon', null, 'create temporary table answer as select public.am_i_moderator() v',
                          'select v::text from answer'), 'false', 'am_i_moderator: false when signed out');
select alike(pg_temp.attempt('mod', 'select * from app_private.moderators'), '42501%', 'moderators: no API role reads the list');
select alike(pg_temp.attempt('mod', $$select app_private.set_moderator('cm@oak.example', true)$$), '42501%',
             'moderators: no API role names one');
select is(app_private.set_moderator('nobody-here@example.test', true), false, 'moderators: an unknown address is answered false');

-- The author fields are the database's, whatever the client sends.
select is(pg_temp.outcome('parent', null,
            $$insert into public.community_posts (author_id, title, body, audience, tags)
              values (pg_temp.uid('parent'), '  Bedtime tips  ', '  What helps at bedtime for you?  ', 'parents', '{}')$$,
            $$select author_name || '|' || author_kind || '|' || status || '|' || title || '|' || body
              from public.community_posts where author_id = pg_temp.uid('parent')$$),
          'Maria L.|parent|published|Bedtime tips|What helps at bedtime for you?', 'posts: name, kind, status and trimming set by the database');
select is(pg_temp.outcome('cm', null,
            $$insert into public.community_comments (post_id, author_id, body)
              values (pg_temp.made('post_everyone'), pg_temp.uid('cm'), ' Me too ')$$,
            $$select author_name || '|' || author_kind || '|' || body from public.community_comments where body = 'Me too'$$),
          'Cm|educator|Me too', 'replies: the same for replies');
select is(pg_temp.attempt(who, statement), expected, 'community writes: ' || why)
from (values
  ('parent', $$insert into public.community_posts (author_id, title, body) values (pg_temp.uid('cm'), 'Forged post', 'Written as somebody else.')$$,
   '42501 You can only post as yourself.', 'nobody writes as another'),
  ('parent', $$insert into public.community_posts (author_id, title, body, author_name) values (pg_temp.uid('parent'), 'Forged name', 'Written under another name.', 'Velmora')$$,
   '42501 permission denied for table community_posts', 'server-owned columns cannot be sent'),
  ('parent', $$insert into public.community_posts (author_id, title, body, audience) values (pg_temp.uid('parent'), 'For teachers', 'A family member writing for educators.', 'teachers')$$,
   '42501 Only educators can post for educators.', 'a family member cannot post for educators'),
  ('nobody', $$insert into public.community_posts (author_id, title, body) values (pg_temp.uid('nobody'), 'Hello there', 'Someone without any workspace.')$$,
   '42501 Join a workspace to take part in the community.', 'someone in no workspace cannot post'),
  ('cm', $$insert into public.community_posts (author_id, title, body) values (pg_temp.uid('cm'), ' abc ', 'Long enough body.')$$,
   '22023 A title needs 4 to 160 characters.', 'a title of three characters after trimming'),
  ('cm', $$insert into public.community_posts (author_id, title, body) values (pg_temp.uid('cm'), 'Title', '  123456789  ')$$,
   '22023 A post needs 10 to 10,000 characters.', 'a body of nine characters after trimming'),
  ('cm', $$insert into public.community_posts (author_id, title, body, tags) values (pg_temp.uid('cm'), 'Title', 'Long enough body.', array[repeat('x', 31)])$$,
   '22023 A post can have up to 8 tags of up to 30 characters.', 'a tag longer than 30'),
  ('cm', $$insert into public.community_posts (author_id, title, body, audience) values (pg_temp.uid('cm'), 'Title', 'Long enough body.', 'staff')$$,
   '23514 new row for relation "community_posts" violates check constraint "community_posts_audience_check"', 'an unknown audience'),
  ('parent', $$insert into public.community_comments (post_id, author_id, body) values (pg_temp.made('post_teachers'), pg_temp.uid('parent'), 'Can I see this?')$$,
   'P0002 This post isn’t available.', 'no reply to a post one cannot read'),
  ('cm', $$insert into public.community_comments (post_id, author_id, body) values (pg_temp.made('post_everyone'), pg_temp.uid('cm'), '   ')$$,
   '22023 A reply needs 1 to 4,000 characters.', 'an empty reply'),
  ('cm', $$update public.community_posts set status = 'removed'$$, 'ok 0', 'an author cannot change status'),
  ('teacher', $$delete from public.community_posts$$, 'ok 0', 'nobody deletes another''s post'),
  ('cm', $$delete from public.community_posts where id = pg_temp.made('post_everyone')$$, 'ok 1', 'an author deletes their post'),
  ('teacher', $$delete from public.community_comments$$, 'ok 3', 'an author deletes their replies'),
  ('mod', $$update public.community_posts set status = 'removed', title = 'Changed by a moderator' where id = pg_temp.made('post_parents')$$,
   '42501 permission denied for table community_posts', 'moderators change nothing but status'),
  ('mod', $$update public.community_posts set status = 'removed' where id = pg_temp.made('post_parents')$$, 'ok 1', 'moderators remove a post')
) t(who, statement, expected, why);

-- Reading: by audience and membership; replies follow their post.
select is(pg_temp.seen(who, 'select title from public.community_posts'), expected, 'posts read: ' || who || ' ' || why)
from (values
  ('teacher', 'For all,For educators,For families', 'educators read every audience'),
  ('parent', 'For all,For families', 'a family member reads "everyone" and "parents"'),
  ('elimom', 'For all,For families', 'a family member of another workspace too'),
  ('nobody', '', 'someone in no workspace reads nothing'),
  ('mod', 'For all,For educators,For families', 'a moderator reads everything')
) t(who, expected, why);
select is(pg_temp.seen(who, 'select p.title from public.community_comments c join public.community_posts p on p.id = c.post_id'),
          expected, 'replies read: ' || who)
from (values ('teacher', 'For all,For educators,For families'), ('parent', 'For all,For families'), ('nobody', '')) t(who, expected);
select alike(pg_temp.outcome('anon', null, 'select count(*) from public.community_posts', 'select 1'), '42501%',
             'posts: signed out, no rights at all');
select is(pg_temp.outcome('teacher', $$update public.community_posts set status = 'removed' where title = 'For all'$$,
            'create temporary table answer as select title from public.community_posts',
            $$select string_agg(title, ',' order by title) from answer$$),
          'For educators,For families', 'posts read: a removed post is hidden from readers');
select is(pg_temp.outcome('mod', $$update public.community_posts set status = 'removed' where title = 'For all'$$,
            $$create temporary table answer as select title || ':' || status t from public.community_posts$$,
            $$select string_agg(t, ',' order by t) from answer$$),
          'For all:removed,For educators:published,For families:published', 'posts read: moderators still read a removed post');

-- Mutes: only the muter stops seeing the author; moderators' mutes never hide reported content.
select is(pg_temp.outcome('parent', $$insert into public.community_mutes (user_id, muted_id) values (pg_temp.uid('parent'), pg_temp.uid('cm'))$$,
            'create temporary table answer as select title from public.community_posts',
            $$select coalesce(string_agg(title, ','), '') from answer$$),
          '', 'mutes: the muter no longer reads the author');
select is(pg_temp.outcome('teacher', $$insert into public.community_mutes (user_id, muted_id) values (pg_temp.uid('parent'), pg_temp.uid('cm'))$$,
            'create temporary table answer as select title from public.community_posts',
            $$select string_agg(title, ',' order by title) from answer$$),
          'For all,For educators,For families', 'mutes: others still read the author');
select is(pg_temp.outcome('cm', $$insert into public.community_mutes (user_id, muted_id) values (pg_temp.uid('cm'), pg_temp.uid('teacher'))$$,
            'create temporary table answer as select count(*) n from public.community_comments',
            'select n::text from answer'), '0', 'mutes: the muted author''s replies are hidden too');
select is(pg_temp.outcome('mod',
            $$insert into public.community_mutes (user_id, muted_id) values (pg_temp.uid('mod'), pg_temp.uid('cm'));
              insert into public.moderation_reports (reporter_id, target_type, target_id, reason)
              values (pg_temp.uid('parent'), 'community_post', pg_temp.made('post_parents'), 'spam')$$,
            'create temporary table answer as select title from public.community_posts',
            $$select string_agg(title, ',' order by title) from answer$$),
          'For families', 'mutes: a moderator''s mute hides only what nobody reported');
select is(pg_temp.attempt(who, statement), expected, 'mutes: ' || why)
from (values
  ('parent', $$insert into public.community_mutes (user_id, muted_id) values (pg_temp.uid('parent'), pg_temp.uid('parent'))$$,
   '22023 You can’t hide your own posts.', 'no self-mute'),
  ('parent', $$insert into public.community_mutes (user_id, muted_id) values (pg_temp.uid('teacher'), pg_temp.uid('cm'))$$,
   '42501 You can only hide authors for yourself.', 'nobody mutes for another'),
  ('parent', $$insert into public.community_mutes (user_id, muted_id) values (pg_temp.uid('parent'), pg_temp.uid('cm')), (pg_temp.uid('parent'), pg_temp.uid('cm'))$$,
   '23505 duplicate key value violates unique constraint "community_mutes_pkey"', 'one mute per pair')
) t(who, statement, expected, why);
select is(pg_temp.outcome('teacher', $$insert into public.community_mutes (user_id, muted_id) values (pg_temp.uid('parent'), pg_temp.uid('cm'))$$,
            'create temporary table answer as select count(*) n from public.community_mutes', 'select n::text from answer'),
          '0', 'mutes: only their owner reads them');

-- Name blocking: students the writer works with, as whole words, however they are written.
select is(pg_temp.attempt(who, format($$insert into public.community_posts (author_id, title, body) values (%L, %L, %L)$$,
                                      pg_temp.uid(who), 'A question', text)),
          case when blocked then 'P0001 Velmora blocks the names of students you work with. Remove the name and try again.'
               else 'ok 1' end,
          format('names: %s writing %s', who, text))
from (values
  ('cm', 'How do I help maya’s transitions?', true),
  ('cm', 'MAYA did great with her schedule today', true),
  ('cm', 'Any tips for Ma' || chr(8203) || 'ya before lunch?', true),
  ('cm', 'Ideas from Ruiz family night', true),
  ('cm', 'We read about the Mayan calendar today', false),
  ('teacher', 'Maya loves the visual timer', true),
  ('teacher', 'Zoe loves the visual timer', false),
  ('coord', 'ZOE loves the visual timer now', true),
  ('coord', 'Leo is back from the break', true),
  ('parent', 'Maya started a new routine', true),
  ('exparent', 'Maya started a new routine', true),
  ('zoedad', 'Zoë started a new routine', true),
  ('zoedad', 'Maya started a new routine', false),
  ('outsider', 'Maya started a new routine', false),
  ('outsider', 'Anne-Marie has a new routine', true),
  ('outsider', 'Anne went to a workshop', false),
  ('outsider', 'The O’Neil family came by', true),
  ('outsider', 'Plan J is the best plan here', false)
) t(who, text, blocked);
select is(pg_temp.attempt('cm', $$insert into public.community_posts (author_id, title, body, tags)
                                  values (pg_temp.uid('cm'), 'A question', 'Nothing identifying here.', '{maya}')$$),
          'P0001 Velmora blocks the names of students you work with. Remove the name and try again.', 'names: tags are checked too');
select is(pg_temp.attempt('teacher', $$insert into public.community_comments (post_id, author_id, body)
                                       values (pg_temp.made('post_everyone'), pg_temp.uid('teacher'), 'Maya did this too')$$),
          'P0001 Velmora blocks the names of students you work with. Remove the name and try again.', 'names: replies are checked');

-- Flood limits: ten posts an hour; deleting one gives none back.
select is(pg_temp.outcome('outsider', null,
            $$insert into public.community_posts (author_id, title, body)
              select pg_temp.uid('outsider'), 'Question ' || i, 'Question number ' || i || ' for everyone.' from generate_series(1, 10) i;
              delete from public.community_posts where author_id = pg_temp.uid('outsider');
              insert into public.community_posts (author_id, title, body) values (pg_temp.uid('outsider'), 'One more', 'One more question here.')$$,
            'select 1'),
          'P0001 You’ve posted a lot in the last hour. Please wait a while before posting again.', 'flood: the eleventh post of the hour is refused');

select is(pg_temp.outcome('teacher',
            $$insert into public.community_posts (author_id, title, body)
              select pg_temp.uid('cm'), 'Flood ' || i, 'Something to report, number ' || i from generate_series(1, 31) i$$,
            $$insert into public.moderation_reports (reporter_id, target_type, target_id, reason)
              select pg_temp.uid('teacher'), 'community_post', id, 'spam' from public.community_posts where title like 'Flood %' and title <> 'Flood 31';
              insert into public.moderation_reports (reporter_id, target_type, target_id, reason)
              select pg_temp.uid('teacher'), 'community_post', id, 'spam' from public.community_posts where title = 'Flood 31'$$,
            'select 1'),
          'P0001 You’ve sent a lot of reports in the last hour. Please wait a while before sending more.',
          'flood: the thirty-first report of the hour is refused');

-- Name-blocked attempts: the refusal names a constraint the server records it by (the insert
-- itself rolls back); repeats of one request count once, attempts older than an hour not at all;
-- from the twentieth on, every text of that person is refused, naming a student or not, and
-- nobody else's.
create function pg_temp.refusal_constraint(who text, statement text) returns text
language plpgsql as $$
declare named text;
begin
  begin
    perform pg_temp.act_as(who);
    execute statement;
  exception when others then
    get stacked diagnostics named = constraint_name;
  end;
  reset role;
  return named;
end
$$;
select is(pg_temp.refusal_constraint('cm', $$insert into public.community_posts (author_id, title, body)
            values (pg_temp.uid('cm'), 'A question', 'How is Maya doing these days?')$$),
          'student_names', 'name-blocked: the refusal is marked for the server to record');
select app_private.record_name_block(pg_temp.uid('cm'), 'POST /rest/v1/community_posts?\n{"n": ' || i || '}')
from generate_series(1, 18) i;
select app_private.record_name_block(pg_temp.uid('cm'), 'POST /rest/v1/community_posts?\n{"n": 1}');
insert into app_private.name_block_attempts (user_id, request_digest, at)
values (pg_temp.uid('cm'), '\x00', now() - interval '61 minutes');
select is(pg_temp.attempt('cm', $$insert into public.community_posts (author_id, title, body)
            values (pg_temp.uid('cm'), 'A question', 'How is Maya doing these days?')$$),
          'P0001 Velmora blocks the names of students you work with. Remove the name and try again.',
          'name-blocked: 18 attempts, a repeat and one of last hour still leave room');
select app_private.record_name_block(pg_temp.uid('cm'), 'POST /rest/v1/community_posts?\n{"n": 19}');
select is(pg_temp.attempt('cm', $$insert into public.community_posts (author_id, title, body)
            values (pg_temp.uid('cm'), 'A question', 'How is Maya doing these days?')$$),
          'P0001 Velmora blocks the names of students you work with. Remove the name and try again.',
          'name-blocked: the twentieth attempt is still told about the name');
select app_private.record_name_block(pg_temp.uid('cm'), 'POST /rest/v1/community_posts?\n{"n": 20}');
select is(pg_temp.attempt('cm', statement), expected, 'name-blocked: after twenty, ' || why)
from (values
  ($$insert into public.community_posts (author_id, title, body)
     values (pg_temp.uid('cm'), 'A question', 'How is Maya doing these days?')$$,
   'P0001 Too many of your posts were held back for student names in the last hour. Please wait a while before trying again.',
   'a post naming a student is refused by the limit'),
  ($$insert into public.community_comments (post_id, author_id, body)
     values (pg_temp.made('post_everyone'), pg_temp.uid('cm'), 'Nothing identifying here.')$$,
   'P0001 Too many of your posts were held back for student names in the last hour. Please wait a while before trying again.',
   'a reply naming nobody is refused too')
) t(statement, expected, why);
select is(pg_temp.attempt('teacher', $$insert into public.community_comments (post_id, author_id, body)
            values (pg_temp.made('post_everyone'), pg_temp.uid('teacher'), 'Nothing identifying here.')$$),
          'ok 1', 'name-blocked: another person''s limit is their own');
select alike(pg_temp.attempt('cm', $$select app_private.record_name_block(pg_temp.uid('cm'), 'x')$$), '42501%',
             'name-blocked: no API role records attempts');
delete from app_private.name_block_attempts;

-- Reports: as oneself, about what one can read, once; only moderators read and resolve them.
select is(pg_temp.outcome('parent', null,
            $$insert into public.moderation_reports (reporter_id, target_type, target_id, reason, details)
              values (pg_temp.uid('parent'), 'community_post', pg_temp.made('post_everyone'), 'student_data', '   ')$$,
            $$select status || '|' || coalesce(details, 'null') from public.moderation_reports$$),
          'open|null', 'reports: opened with blank details as none');
select is(pg_temp.attempt(who, statement), expected, 'reports: ' || why)
from (values
  ('parent', $$insert into public.moderation_reports (reporter_id, target_type, target_id, reason) values
      (pg_temp.uid('parent'), 'community_post', pg_temp.made('post_everyone'), 'spam'),
      (pg_temp.uid('parent'), 'community_post', pg_temp.made('post_everyone'), 'other')$$,
   '23505 duplicate key value violates unique constraint "moderation_reports_reporter_id_target_type_target_id_key"', 'one per reporter and target'),
  ('parent', $$insert into public.moderation_reports (reporter_id, target_type, target_id, reason) values
      (pg_temp.uid('teacher'), 'community_post', pg_temp.made('post_everyone'), 'spam')$$,
   '42501 You can only report as yourself.', 'nobody reports as another'),
  ('parent', $$insert into public.moderation_reports (reporter_id, target_type, target_id, reason) values
      (pg_temp.uid('parent'), 'community_post', pg_temp.made('post_teachers'), 'spam')$$,
   'P0002 This content isn’t available.', 'only content the reporter can read'),
  ('outsider', $$insert into public.moderation_reports (reporter_id, target_type, target_id, reason) values
      (pg_temp.uid('outsider'), 'listing', pg_temp.made('draft'), 'spam')$$,
   'P0002 This content isn’t available.', 'not another seller''s draft'),
  ('parent', $$insert into public.moderation_reports (reporter_id, target_type, target_id, reason, status) values
      (pg_temp.uid('parent'), 'listing', pg_temp.made('free'), 'spam', 'dismissed')$$,
   '42501 permission denied for table moderation_reports', 'the status is not the reporter''s'),
  ('parent', $$insert into public.moderation_reports (reporter_id, target_type, target_id, reason) values
      (pg_temp.uid('parent'), 'listing', pg_temp.made('free'), 'rude')$$,
   '22023 Choose what you are reporting and why.', 'reasons are a fixed list')
) t(who, statement, expected, why);

create temporary table reported as
select pg_temp.uid(who) reporter, target_type, pg_temp.made(target) target from (values
  ('parent', 'community_post', 'post_everyone'), ('teacher', 'community_post', 'post_everyone'),
  ('teacher', 'listing', 'free'), ('outsider', 'review', null)) t(who, target_type, target);
insert into public.moderation_reports (reporter_id, target_type, target_id, reason)
select reporter, target_type, coalesce(target, gen_random_uuid()), 'spam' from reported;
select is(pg_temp.seen(who, 'select target_type from public.moderation_reports'), expected, 'reports read: ' || who)
from (values ('mod', 'community_post,community_post,listing,review'), ('cm', ''), ('parent', '')) t(who, expected);
select is(pg_temp.attempt('cm', $$update public.moderation_reports set status = 'dismissed'$$), 'ok 0',
          'reports: the reported author changes nothing');
select is(pg_temp.outcome('mod', null,
            $$update public.moderation_reports set status = 'dismissed', resolved_at = '2001-01-01' where target_type = 'review'$$,
            $$select status || '|' || (resolved_at > now() - interval '1 minute') || '|' || (resolved_by = pg_temp.uid('mod'))
              from public.moderation_reports where target_type = 'review'$$),
          'dismissed|true|true', 'reports: dismissed, with the time and moderator set by the database');
select is(pg_temp.attempt('mod', $$update public.moderation_reports set status = 'open' where target_type = 'review'$$),
          '22023 A report can only be actioned or dismissed.', 'reports: never back to open');
select is(pg_temp.outcome('mod', null,
            $$update public.community_posts set status = 'removed' where id = pg_temp.made('post_everyone')$$,
            $$select string_agg(status, ',') from public.moderation_reports where target_type = 'community_post'$$),
          'actioned,actioned', 'reports: removing a post closes its open reports');
select is(pg_temp.outcome('mod', null,
            $$update public.listings set status = 'removed', review_note = 'Removed after a report.' where id = pg_temp.made('free')$$,
            $$select (select status from public.moderation_reports where target_type = 'listing') || '|' ||
                     (select status || ':' || review_note from public.listings where id = pg_temp.made('free'))$$),
          'actioned|removed:Removed after a report.', 'reports: removing a listing closes its reports');

-- Reviews: buyers (free claims count) review once, never their own listing; moderators delete any.
select is(pg_temp.outcome(who, null,
            format($$insert into public.reviews (listing_id, buyer_id, rating, body) values (pg_temp.made(%L), pg_temp.uid(%L), 4, '  ')$$,
                   listing, who),
            format($$select author_name || '|' || coalesce(body, 'null') from public.reviews where buyer_id = pg_temp.uid(%L)$$, who)),
          expected, 'reviews: ' || why)
from (values
  ('parent', 'free', 'Maria L.|null', 'a free claim counts; a blank body is stored as none'),
  ('teacher', 'paid', 'Teacher|null', 'a buyer reviews'),
  ('outsider', 'free', '42501 Only people who have this resource can review it.', 'a non-buyer cannot'),
  ('cm', 'free', '42501 You can’t review your own listing.', 'the seller cannot')
) t(who, listing, expected, why);
insert into public.reviews (listing_id, buyer_id, rating, body)
values (pg_temp.made('paid'), pg_temp.uid('teacher'), 5, 'Worked well.');
select is(pg_temp.attempt(who, statement), expected, 'reviews: ' || why)
from (values
  ('teacher', $$update public.reviews set rating = 3, body = ' Good. '$$, 'ok 1', 'the author edits rating and body'),
  ('parent', $$update public.reviews set rating = 1$$, 'ok 0', 'nobody edits another''s'),
  ('teacher', $$update public.reviews set author_name = 'Someone'$$, '42501 permission denied for table reviews', 'the name is the database''s'),
  ('teacher', $$update public.listings set rating_avg = 5, rating_count = 9$$, '42501 permission denied for table listings', 'counters are written by nobody'),
  ('teacher', $$update public.reviews set body = 'Maya liked it'$$,
   'P0001 Velmora blocks the names of students you work with. Remove the name and try again.', 'review bodies are checked for names'),
  ('parent', $$delete from public.reviews$$, 'ok 0', 'nobody deletes another''s'),
  ('teacher', $$delete from public.reviews$$, 'ok 1', 'the author deletes theirs'),
  ('mod', $$delete from public.reviews$$, 'ok 1', 'a moderator deletes any')
) t(who, statement, expected, why);
select is(pg_temp.outcome('parent',
            $$insert into public.purchases (buyer_id, listing_id, status, amount_cents) values (pg_temp.uid('parent'), pg_temp.made('paid'), 'paid', 450)$$,
            $$insert into public.reviews (listing_id, buyer_id, rating) values (pg_temp.made('paid'), pg_temp.uid('parent'), 2)$$,
            $$select rating_avg || '|' || rating_count from public.listings where id = pg_temp.made('paid')$$),
          '3.50|2', 'reviews: the listing''s average and count follow');
select is(pg_temp.outcome('mod', null, $$delete from public.reviews$$,
            $$select coalesce(rating_avg::text, 'null') || '|' || rating_count from public.listings where id = pg_temp.made('paid')$$),
          'null|0', 'reviews: no average without reviews');

-- Listings: moderators read all, decide the status and note; nobody else writes those.
select is(pg_temp.seen('mod', 'select title from public.listings'), 'Fraction goal pack,Social story starter,Visual schedule cards',
          'listings: a moderator reads every listing');
select is(pg_temp.seen('mod', $$select count(*) from storage.objects where bucket_id = 'marketplace-files'$$), '4',
          'listings: a moderator reads every listing''s stored files (so can sign them)');
select is(pg_temp.attempt(who, statement), expected, 'listings: ' || why)
from (values
  ('cm', $$update public.listings set review_note = 'Fine by me' where id = pg_temp.made('free')$$,
   '42501 Only Velmora’s moderators can do that.', 'a seller cannot write the note'),
  ('cm', $$update public.listings set published_at = now() - interval '1 year' where id = pg_temp.made('free')$$,
   '42501 Only Velmora’s moderators can do that.', 'nor the publication time'),
  ('mod', $$update public.listings set title = 'Renamed by a moderator' where id = pg_temp.made('free')$$,
   '42501 Moderators change only a listing’s status and note.', 'a moderator does not rewrite a listing'),
  ('teacher', $$update public.listings set status = 'removed' where id = pg_temp.made('free')$$, 'ok 0', 'others change nothing')
) t(who, statement, expected, why);
select is(pg_temp.outcome('mod', $$update public.listings set status = 'pending_review' where id = pg_temp.made('draft')$$,
            $$update public.listings set status = 'published', published_at = now(), review_note = null where id = pg_temp.made('draft')$$,
            $$select status || '|' || (published_at is not null) from public.listings where id = pg_temp.made('draft')$$),
          'published|true', 'listings: a moderator approves a listing waiting for review');

-- Personal data: what the board holds about a person is exported.
select is(jsonb_array_length(app_private.export_community(pg_temp.uid('cm')) -> 'posts'), 3, 'export: the author''s posts');
select is(app_private.export_reports(pg_temp.uid('teacher')) -> 0 ->> 'target_type', 'community_post', 'export: the reporter''s reports');

select * from finish();
rollback;
