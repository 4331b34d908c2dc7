/*
 * Reads and changes accounts and their e-mail identities with SQL run in the caller's transaction.
 * Both lookups share one column list and one row reader, and they lock the row they find, so a
 * caller can check an account and then change it without another transaction slipping in between.
 * The writers report only whether the statement ran, except where a refusal is an ordinary
 * outcome, which comes back as an empty or false value. Nothing commits here: a caller that fails
 * after one of these calls decides the fate of the whole transaction.
 */
#include "auth/user_store.hpp"

#include "auth/auth_db.hpp"

namespace velmora::server::auth {
namespace {

// first_user reads these columns by position, so the order here and the indexes there must change
// together. The text ends in a space because each lookup appends its own where clause.
constexpr std::string_view kUserColumns =
    "select u.id, u.email, u.encrypted_password, u.email_confirmed_at is not null, u.email_change, "
    "coalesce(u.banned_until > now(), false), auth.user_json(u)::text from auth.users u ";

// Takes the query's Result directly, so the lookups can pass on what run returns. No row is a
// success holding an empty MaybeUser, which keeps "no such account" apart from a database error.
Result<MaybeUser, AuthError> first_user(const Result<QueryResult, AuthError>& result) {
    if (!result) return fail(result.error());
    if (result->rows.empty()) return MaybeUser();
    const auto& row = result->rows.front();
    StoredUser user;
    user.id = text_or_empty(row[0]);
    user.email = text_or_empty(row[1]);
    // Copied as an optional: a NULL password stays nullopt instead of turning into an empty hash.
    user.password_hash = row[2];
    user.email_confirmed = is_true(row[3]);
    user.email_change = row[4];
    user.banned = is_true(row[5]);
    user.json = nlohmann::json::parse(text_or_empty(row[6]));
    return MaybeUser(std::move(user));
}

}  // namespace

// Both sides are lowered, so "Ann@x" finds "ann@x". The lock covers a row that exists; when none
// is found, nothing stops another transaction from inserting that address.
Result<MaybeUser, AuthError> find_user_by_email(Transaction& tx, const std::string& email) {
    return first_user(run(tx, std::string(kUserColumns) + "where lower(u.email) = lower($1) for update", {email}));
}

Result<MaybeUser, AuthError> find_user_by_id(Transaction& tx, const std::string& id) {
    return first_user(run(tx, std::string(kUserColumns) + "where u.id = $1::uuid for update", {id}));
}

// Three steps in one transaction: insert the user, insert the matching identity under the new id,
// then read the account back so the answer has the same shape as any lookup.
Result<MaybeUser, AuthError> insert_email_user(Transaction& tx, const std::string& email,
                                               const std::string& password_hash, const nlohmann::json& metadata,
                                               bool confirmed) {
    auto inserted = run(tx,
                        "insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at) "
                        "values ($1, $2, $3::jsonb, case when $4::boolean then now() end) "
                        "on conflict do nothing returning id",
                        {email, password_hash, metadata.dump(), confirmed ? "true" : "false"});
    if (!inserted) return fail(inserted.error());
    // "on conflict do nothing" returns no row when a unique rule refuses the insert. That leaves
    // the transaction usable, where a raised unique violation would have aborted it.
    if (inserted->rows.empty()) return MaybeUser();
    const auto id = text_or_empty(inserted->rows[0][0]);
    // The new user id serves as user_id, as provider_id and as 'sub' in the identity data, so the
    // three agree.
    auto identity = run(tx,
                        "insert into auth.identities (user_id, provider, provider_id, identity_data) "
                        "values ($1::uuid, 'email', $1, jsonb_build_object('sub', $1, 'email', $2::text, "
                        "'email_verified', $3::boolean, 'phone_verified', false))",
                        {id, email, confirmed ? "true" : "false"});
    if (!identity) return fail(identity.error());
    return find_user_by_id(tx, id);
}

Result<nlohmann::json, AuthError> stand_in_new_user_json(Transaction& tx, const std::string& email,
                                                         const nlohmann::json& metadata) {
    auto result = run(tx, R"SQL(
        with fake as (
            select gen_random_uuid() as id, now() as at
        ), u as (
            select (jsonb_populate_record(null::auth.users, jsonb_build_object(
                'id', fake.id, 'aud', 'authenticated', 'role', 'authenticated', 'email', $1::text,
                'raw_app_meta_data', '{"provider":"email","providers":["email"]}'::jsonb,
                'raw_user_meta_data', $2::jsonb, 'is_anonymous', false,
                'confirmation_sent_at', fake.at, 'created_at', fake.at, 'updated_at', fake.at))) as row
            from fake
        ), i as (
            select (jsonb_populate_record(null::auth.identities, jsonb_build_object(
                'id', gen_random_uuid(), 'user_id', fake.id, 'provider', 'email', 'provider_id', fake.id::text,
                'identity_data', jsonb_build_object('sub', fake.id::text, 'email', $1::text,
                                                    'email_verified', false, 'phone_verified', false),
                'created_at', fake.at, 'updated_at', fake.at))) as row
            from fake
        )
        select (auth.user_json(u.row) || jsonb_build_object('identities', jsonb_build_array(auth.identity_json(i.row))))::text
        from u, i)SQL",
                      {email, metadata.dump()});
    if (!result) return fail(result.error());
    return nlohmann::json::parse(text_or_empty(result->rows.at(0).at(0)));
}

// The coalesce keeps the first confirmation time when this runs again, though updated_at still
// moves. The identity update takes its user id from the first update, so both tables change in one
// statement. An unknown id changes no rows and still counts as success.
Result<void, AuthError> confirm_email(Transaction& tx, const std::string& user_id) {
    auto result = run(tx,
                      "with u as (update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), "
                      "updated_at = now() where id = $1::uuid returning id) "
                      "update auth.identities set identity_data = identity_data || '{\"email_verified\":true}', "
                      "updated_at = now() where user_id in (select id from u) and provider = 'email'",
                      {user_id});
    if (!result) return fail(result.error());
    return {};
}

Result<void, AuthError> set_password(Transaction& tx, const std::string& user_id, const std::string& password_hash) {
    auto result = run(tx, "update auth.users set encrypted_password = $2, updated_at = now() where id = $1::uuid",
                      {user_id, password_hash});
    if (!result) return fail(result.error());
    return {};
}

// The || operator replaces whole top-level values and jsonb_strip_nulls then drops the nulls:
// {"a":1,"b":2} merged with {"b":null,"c":3} leaves {"a":1,"c":3}. The stripping also reaches into
// nested objects, including ones stored earlier.
Result<void, AuthError> merge_user_metadata(Transaction& tx, const std::string& user_id, const nlohmann::json& metadata) {
    auto result = run(tx,
                      "update auth.users set raw_user_meta_data = jsonb_strip_nulls(raw_user_meta_data || $2::jsonb), "
                      "updated_at = now() where id = $1::uuid",
                      {user_id, metadata.dump()});
    if (!result) return fail(result.error());
    return {};
}

// Overwrites any address already waiting, so only the latest request can be applied. The current
// email column stays as it is until apply_pending_email.
Result<void, AuthError> set_pending_email(Transaction& tx, const std::string& user_id, const std::string& email) {
    auto result = run(tx, "update auth.users set email_change = $2, updated_at = now() where id = $1::uuid",
                      {user_id, email});
    if (!result) return fail(result.error());
    return {};
}

Result<bool, AuthError> apply_pending_email(Transaction& tx, const std::string& user_id) {
    // The new address may have been taken since the change was asked for; then nothing changes.
    auto result = run(tx, R"SQL(
        with changed as (
            update auth.users u set email = u.email_change, email_change = null,
                   email_confirmed_at = coalesce(u.email_confirmed_at, now()), updated_at = now()
            where u.id = $1::uuid and u.email_change is not null
              and not exists (select 1 from auth.users o where lower(o.email) = lower(u.email_change) and o.id <> u.id)
            returning u.id, u.email)
        update auth.identities i set identity_data = i.identity_data || jsonb_build_object('email', changed.email),
               updated_at = now()
        from changed where i.user_id = changed.id and i.provider = 'email'
        returning i.id)SQL",
                      {user_id});
    if (!result) return fail(result.error());
    // A row comes back only if the identity was updated too. False therefore covers a taken
    // address and also an account with no change waiting, as after the change was already applied.
    return !result->rows.empty();
}

// A column name cannot be a bound parameter, so it is joined into the SQL text. It is picked from
// three literals and token_type itself never enters the statement; any type other than the two
// named ones stamps confirmation_sent_at.
Result<void, AuthError> stamp_mail_sent(Transaction& tx, const std::string& user_id, const std::string& token_type) {
    const char* column = token_type == "recovery"       ? "recovery_sent_at"
                         : token_type == "email_change" ? "email_change_sent_at"
                                                        : "confirmation_sent_at";
    auto result = run(tx, std::string("update auth.users set ") + column + " = now() where id = $1::uuid", {user_id});
    if (!result) return fail(result.error());
    return {};
}

}  // namespace velmora::server::auth
