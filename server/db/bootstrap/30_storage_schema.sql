-- The storage schema exists from the start; the storage service adds its tables as migrations.
CREATE SCHEMA IF NOT EXISTS storage;
GRANT USAGE ON SCHEMA storage TO anon, authenticated, service_role;
