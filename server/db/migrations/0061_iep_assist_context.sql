-- What the writing assistant needs to know about a draft before any of its text leaves the
-- server: whether the caller may ask about it, and every name that must be removed from it.
-- Runs as the caller (the API does not serve this schema); null when the caller does not own a
-- live draft of that id, so another's, an expired and an unknown draft read the same.
--
-- The names are deliberately more than the caller sees: every student of the draft's workspace
-- (removed ones too) and everyone with a membership there (staff, families, suspended members),
-- since removing a word too many is harmless and leaving a name in is not.
create or replace function app_private.assist_context(p_draft uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'org_id', w.org_id,
    'kind', w.kind,
    'may_assist', public.may_draft_ieps(w.org_id),
    'grades', to_jsonb(array_remove(array[w.grade, linked.grade], null)),
    'names', to_jsonb(array(
      select distinct n from (
        select unnest(array[linked.first_name, linked.last_name, linked.preferred_name])
        union all
        select unnest(array[s.first_name, s.last_name, s.preferred_name])
        from public.students s where s.org_id = w.org_id
        union all
        select p.full_name from public.memberships m join public.profiles p on p.id = m.user_id
        where m.org_id = w.org_id
        union all
        select p.full_name from public.student_guardians g
        join public.students s on s.id = g.student_id join public.profiles p on p.id = g.user_id
        where s.org_id = w.org_id
        union all
        select p.full_name from public.student_team t
        join public.students s on s.id = t.student_id join public.profiles p on p.id = t.user_id
        where s.org_id = w.org_id
      ) all_names(n) where n is not null and trim(n) <> ''))
  )
  from public.iep_workspaces w
  left join public.students linked on linked.id = w.student_id
  where w.id = p_draft and public.owns_live_draft(w.id)
$$;

revoke all on function app_private.assist_context(uuid) from public, anon, service_role;
grant execute on function app_private.assist_context(uuid) to authenticated;
