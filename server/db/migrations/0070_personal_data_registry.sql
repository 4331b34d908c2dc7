-- What the server holds about a person, declared feature by feature. The personal-data export
-- (`export_my_data`) and account deletion walk these declarations, so a feature adds its part with
-- inserts in its own migration and never restates the shared routines.
--
-- A section is one key of the export object. `export_fn(p_user uuid) returns jsonb` returns the
-- section's value: only what concerns that user, as that user may see it, never anyone else's
-- data. `delete_fn(p_user uuid) returns void`, when a section needs one, runs inside the deletion's
-- transaction before the account goes (steps in `position` order, then by name); rows that a
-- foreign key already removes or nulls need no step. Both run as the owner of the calling routine,
-- are `security definer` with an empty search path, and are executable by no API role.
create table app_private.personal_data_sections (
    name text primary key check (name ~ '^[a-z][a-z0-9_]{0,62}$'),
    export_fn regprocedure,
    delete_fn regprocedure,
    position integer not null default 100
);

-- Every column of the API's tables that names a person (a reference to `profiles` or `auth.users`,
-- or an id kept without one) is listed here with the section that exports it and, through its
-- foreign key or the section's step, handles it when the account goes. A catalogue test names any
-- such column that is not listed.
create table app_private.personal_data_columns (
    table_name regclass not null,
    column_name name not null,
    section text not null references app_private.personal_data_sections (name),
    primary key (table_name, column_name)
);

revoke all on app_private.personal_data_sections, app_private.personal_data_columns from public;
