-- Functions are executable by everyone unless their execute right is taken back one by one: a
-- schema's default privileges cannot withdraw it. The feed's functions in app_private keep only
-- the callers they were granted to.
revoke execute on function app_private.student_names(uuid[]), app_private.post_reader_languages(uuid),
    app_private.post_content(uuid), app_private.store_post_translations(uuid, jsonb),
    app_private.publish_scheduled_posts(integer)
    from public;
