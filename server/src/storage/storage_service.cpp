/*
 * Routes storage requests, decides under which database role they run, and carries out uploads and
 * deletions. handle turns the path into a bucket and object name, identifies the caller where the
 * route needs one, and passes both to a handler. Handlers reach the database through as_caller,
 * which sets the role before their queries, and storage_error_of translates failures. Files and
 * rows change in a fixed order: a new file is stored before its row is written, and an old file is
 * removed only after the row change succeeded.
 */
#include "storage/storage_service.hpp"

#include <chrono>
#include <iostream>

#include <nlohmann/json.hpp>

#include "rest/query_parser.hpp"
#include "rest/sql_builder.hpp"
#include "storage/jpeg_check.hpp"
#include "storage/object_key.hpp"
#include "storage/upload_body.hpp"

namespace velmora::server::storage {
namespace {

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

HttpResponse json_response(unsigned status, const nlohmann::json& body) {
    HttpResponse response;
    response.status = status;
    response.set_header("Content-Type", "application/json");
    response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

// "<bucket>/<name…>" as it follows a route prefix, still percent-encoded.
Result<ObjectRef, StorageError> split_ref(std::string_view rest, bool name_required) {
    // The split comes before decoding, so an encoded slash cannot move the border: "my%2Fb/x" has
    // the bucket part "my%2Fb", which decodes to "my/b" and is refused as an id.
    auto slash = rest.find('/');
    auto bucket = rest::percent_decode(rest.substr(0, slash), false);
    if (!bucket || !valid_bucket_id(*bucket)) return fail(invalid_request("Invalid bucket id"));
    ObjectRef ref{*bucket, ""};
    // "photos" and "photos/" both count as having no name. Routes on a whole bucket accept that
    // and get an empty name; routes on one object refuse it.
    if (slash == std::string_view::npos || slash + 1 == rest.size()) {
        if (name_required) return fail(invalid_key("the object name is missing"));
        return ref;
    }
    auto name = object_name_from_path(rest.substr(slash + 1));
    if (!name) return fail(invalid_key(name.error()));
    ref.name = std::move(name).value();
    return ref;
}

// The limits upload applies. An absent size_limit leaves only the server-wide maximum, and an
// empty allowed_types accepts any media type.
struct Bucket {
    bool is_public = false;
    std::optional<long long> size_limit;
    std::vector<std::string> allowed_types;
};

}  // namespace

// Maps PostgreSQL codes to client errors: 23505 is a unique violation, 42501 insufficient
// privilege, and 23503 a foreign key violation, read here as a missing bucket. upload looks the
// bucket up in an earlier transaction, so it can vanish before the insert. Other codes are logged
// in detail, and the client sees only a general 500.
StorageError storage_error_of(const DbError& error) {
    if (error.sqlstate == "23505") return already_exists();
    if (error.sqlstate == "42501") return access_denied();
    if (error.sqlstate == "23503") return bucket_not_found();
    std::cerr << "velmora-server: storage query failed: " << error.sqlstate << " " << error.message << "\n";
    return internal_error();
}

// blobs_ and signer_ read settings_, not the parameter, which has been moved from. Members are
// initialized in the order of their declaration, so settings_ must stay declared before both.
StorageService::StorageService(Database& database, StorageSettings settings)
    : database_(database), settings_(std::move(settings)), blobs_(settings_.root), signer_(settings_.jwt_secret) {}

Result<void, std::string> StorageService::prepare() { return blobs_.prepare(); }

// Runs work in one transaction under the caller's role and claims, or under the service role when
// caller is null. Passing null sets the user's own rights aside, so it suits only server lookups
// and requests whose access is settled another way.
Result<void, DbError> StorageService::as_caller(const rest::Caller* caller,
                                                const std::function<Result<void, DbError>(Transaction&)>& work) {
    static const rest::Caller service{"service_role", nlohmann::json{{"role", "service_role"}}};
    const rest::Caller& who = caller ? *caller : service;
    return database_.transaction([&](Transaction& tx) -> Result<void, DbError> {
        // The method and path given here are constants, so they do not tell the database which
        // storage request is running.
        auto session = rest::session_statement(who.role, who.claims.dump(), "POST", "/storage/v1", "{}");
        // A failed switch returns before work runs; otherwise its queries would run under whatever
        // role the connection had.
        if (auto switched = tx.exec(session.sql, session.params); !switched) return fail(switched.error());
        return work(tx);
    });
}

HttpResponse StorageService::handle(const HttpRequest& request) {
    std::string_view path = request.path;
    // The prefix is cut without a check, so handle must be given only paths that begin with it.
    // "/storage/v1/object/photos/a.png" becomes "/object/photos/a.png".
    path.remove_prefix(std::string_view("/storage/v1").size());
    const std::string& method = request.method;
    const bool reading = method == "GET" || method == "HEAD";

    // Links and public objects carry their own authority; everything else acts as the caller.
    if (reading && path.starts_with("/object/public/")) {
        // 15 is the length of "/object/public/"; the offsets in the other branches likewise match
        // their prefixes and must change with them.
        auto ref = split_ref(path.substr(15), true);
        return ref ? download_public(request, *ref) : error_response(ref.error());
    }
    // The method separates two uses of this path: GET or HEAD opens a link, while POST, further
    // down, creates one and needs a caller.
    if (reading && path.starts_with("/object/sign/")) {
        auto ref = split_ref(path.substr(13), true);
        return ref ? download_signed(request, *ref) : error_response(ref.error());
    }

    auto caller = rest::identify_caller(request, settings_.jwt_secret, settings_.publishable_key, unix_now());
    if (!caller) return error_response({400, "InvalidJWT", "Unauthorized", caller.error().message});

    if (method == "POST" && path.starts_with("/object/sign/")) {
        auto rest = path.substr(13);
        // Without a slash the rest is a bucket and the body lists the paths; with one it names a
        // single object.
        if (rest.find('/') == std::string_view::npos) {
            auto ref = split_ref(rest, false);
            return ref ? sign_many(request, *caller, ref->bucket) : error_response(ref.error());
        }
        auto ref = split_ref(rest, true);
        return ref ? sign_one(request, *caller, *ref) : error_response(ref.error());
    }
    // Must come before the general "/object/" branch, which would take "authenticated" for a
    // bucket id.
    if (reading && path.starts_with("/object/authenticated/")) {
        auto ref = split_ref(path.substr(22), true);
        return ref ? download(request, *caller, *ref) : error_response(ref.error());
    }
    if (path.starts_with("/object/")) {
        auto rest = path.substr(8);
        // A deletion names its objects in the body. DELETE with an object in the path matches no
        // method below and ends in the final 404.
        if (method == "DELETE" && rest.find('/') == std::string_view::npos) {
            auto ref = split_ref(rest, false);
            return ref ? remove(request, *caller, ref->bucket) : error_response(ref.error());
        }
        auto ref = split_ref(rest, true);
        if (!ref) return error_response(ref.error());
        if (reading) return download(request, *caller, *ref);
        if (method == "POST") return upload(request, *caller, *ref, false);
        if (method == "PUT") return upload(request, *caller, *ref, true);
    }
    return error_response({404, "NotFound", "not_found", "No such storage route"});
}

// Checks the request, then the bucket's limits, then stores the bytes under a new key and writes
// the row as the caller. Every refusal before the put leaves nothing behind; after it, each
// failing path has to remove the new file. With replace the object must already exist; otherwise
// it is created, or overwritten if x-upsert is "true".
HttpResponse StorageService::upload(const HttpRequest& request, const rest::Caller& caller, const ObjectRef& ref,
                                    bool replace) {
    BodySource source(request);
    auto body = read_upload(request, source);
    if (!body) return error_response(invalid_request(body.error()));
    // The form without parameters serves only the checks; the row stores the content type as it
    // was sent.
    auto type = media_type(body->content_type);
    if (!type) return error_response(invalid_request("Invalid content type \"" + body->content_type + "\""));
    std::optional<nlohmann::json> metadata;
    if (body->metadata_json) {
        auto parsed = nlohmann::json::parse(*body->metadata_json, nullptr, false);
        // Parsing does not throw here: broken JSON gives a discarded value, refused together with
        // arrays and plain values.
        if (parsed.is_discarded() || !parsed.is_object()) return error_response(invalid_request("metadata must be a JSON object"));
        metadata = std::move(parsed);
    }
    const bool upsert = replace || request.header("x-upsert").value_or("false") == "true";

    std::optional<Bucket> bucket;
    // Read as the service role, so the bucket's limits apply even when the caller may not read the
    // buckets table.
    auto looked_up = as_caller(nullptr, [&](Transaction& tx) -> Result<void, DbError> {
        auto found = tx.exec("SELECT public, file_size_limit, array_to_json(allowed_mime_types)::text FROM storage.buckets WHERE id = $1",
                             {ref.bucket});
        if (!found) return fail(found.error());
        // Returning success with bucket still empty keeps an unknown bucket, a 404, apart from a
        // failed query.
        if (found->rows.empty()) return {};
        const auto& row = found->rows.front();
        bucket = Bucket{row[0] == "t", row[1] ? std::optional<long long>(std::stoll(*row[1])) : std::nullopt, {}};
        if (row[2]) {
            // The query turns the array into JSON so that a JSON parser can read it, instead of
            // PostgreSQL's own array quoting. A NULL list skips this and leaves all types allowed.
            for (const auto& item : nlohmann::json::parse(*row[2])) bucket->allowed_types.push_back(item.get<std::string>());
        }
        return {};
    });
    if (!looked_up) return error_response(storage_error_of(looked_up.error()));
    if (!bucket) return error_response(bucket_not_found());
    // Both limits hold and each is inclusive: with a bucket limit of 1000, 1000 bytes pass and
    // 1001 are refused, provided the server-wide maximum is no lower.
    if (body->size > settings_.max_object_bytes ||
        (bucket->size_limit && static_cast<long long>(body->size) > *bucket->size_limit)) {
        return error_response(too_large());
    }
    if (!bucket->allowed_types.empty()) {
        bool allowed = false;
        for (const auto& entry : bucket->allowed_types) allowed = allowed || type_allowed(*type, entry);
        if (!allowed) return error_response(unsupported_type(*type));
        // A bucket of JPEG photos holds real JPEG files without camera metadata (location).
        if (bucket->allowed_types == std::vector<std::string>{"image/jpeg"}) {
            // The file is read whole for this check; the size limits above bound it.
            auto bytes = source.read(body->offset, body->size);
            if (!bytes) return error_response(internal_error());
            auto checked = check_jpeg(*bytes);
            if (checked == JpegCheck::not_jpeg) return error_response(invalid_request("The file is not a JPEG image"));
            if (checked == JpegCheck::has_metadata) {
                return error_response(invalid_request("Remove the photo's Exif and XMP metadata before uploading it"));
            }
        }
    }

    // The bytes are complete on disk before the row that makes them visible is written.
    auto key = blobs_.put(source, body->offset, body->size);
    if (!key) {
        std::cerr << "velmora-server: " << key.error() << "\n";
        return error_response(internal_error());
    }
    std::string id;
    std::optional<std::string> previous_key;
    const std::string content_type = body->content_type;
    // All three statements below share these values by position, $1 to $7, so a change of order
    // must be made in each of them.
    DbParams params{ref.bucket, ref.name, *key, content_type, std::to_string(body->size), body->cache_control,
                    metadata ? std::optional<std::string>(metadata->dump()) : std::nullopt};
    auto written = as_caller(&caller, [&](Transaction& tx) -> Result<void, DbError> {
        Result<QueryResult, DbError> result = QueryResult{};
        if (replace) {
            // RETURNING on the updated row would give the new key, so the subquery fetches the old
            // one first. FOR UPDATE makes a second replacement of the same object wait for the
            // first.
            result = tx.exec(
                "UPDATE storage.objects o SET file_key = $3, content_type = $4, size = $5::bigint, cache_control = $6, "
                "metadata = $7::jsonb, updated_at = now() "
                "FROM (SELECT id, file_key AS previous_key FROM storage.objects WHERE bucket_id = $1 AND name = $2 "
                "FOR UPDATE) p WHERE o.id = p.id RETURNING o.id, p.previous_key",
                params);
        } else if (upsert) {
            // All parts of one statement see the data as it was at the start, so previous still
            // holds the old key after the write, and gives NULL when the object is new.
            result = tx.exec(
                "WITH previous AS (SELECT file_key FROM storage.objects WHERE bucket_id = $1 AND name = $2) "
                "INSERT INTO storage.objects AS o (bucket_id, name, file_key, content_type, size, cache_control, metadata) "
                "VALUES ($1, $2, $3, $4, $5::bigint, $6, $7::jsonb) "
                "ON CONFLICT (bucket_id, name) DO UPDATE SET file_key = excluded.file_key, "
                "content_type = excluded.content_type, size = excluded.size, cache_control = excluded.cache_control, "
                "metadata = excluded.metadata, updated_at = now() "
                "RETURNING o.id, (SELECT file_key FROM previous)",
                params);
        } else {
            // A name already taken raises 23505 here and becomes the 409 answer. NULL::text keeps
            // the two-column result that the code below reads.
            result = tx.exec(
                "INSERT INTO storage.objects (bucket_id, name, file_key, content_type, size, cache_control, metadata) "
                "VALUES ($1, $2, $3, $4, $5::bigint, $6, $7::jsonb) RETURNING id, NULL::text",
                params);
        }
        if (!result) return fail(result.error());
        // An UPDATE that matches no row is not an error: id stays empty, which is answered as a
        // 404 below.
        if (result->rows.empty()) return {};
        id = result->rows.front()[0].value_or("");
        previous_key = result->rows.front()[1];
        return {};
    });
    // In both cases no row names the new file, so it is removed before answering.
    if (!written || id.empty()) {
        blobs_.remove(*key);
        return error_response(written ? object_not_found() : storage_error_of(written.error()));
    }
    // Comes only after the row points to the new file; removed earlier, a failed write would leave
    // the row naming a lost file.
    if (previous_key && *previous_key != *key) blobs_.remove(*previous_key);
    return json_response(200, {{"Id", id}, {"Key", ref.bucket + "/" + ref.name}});
}

// The entries of "prefixes" are matched as whole names: "a" deletes the object "a" but not
// "a/b.png".
HttpResponse StorageService::remove(const HttpRequest& request, const rest::Caller& caller, const std::string& bucket) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array()) {
        return error_response(invalid_request("The body must be {\"prefixes\": [names]}"));
    }
    std::vector<std::string> names;
    for (const auto& item : body["prefixes"]) {
        if (!item.is_string()) return error_response(invalid_request("Each prefix must be a name"));
        auto name = check_object_name(item.get<std::string>());
        // One invalid name refuses the request before anything is deleted.
        if (!name) return error_response(invalid_key(name.error()));
        names.push_back(std::move(name).value());
    }
    nlohmann::json removed = nlohmann::json::array();
    std::vector<std::string> keys;
    auto deleted = as_caller(&caller, [&](Transaction& tx) -> Result<void, DbError> {
        // The first column is kept for removing files and the second is the client's entry, so
        // file keys stay out of the answer. Names that match no row the caller may delete are
        // simply absent from it.
        auto rows = tx.exec(
            "DELETE FROM storage.objects WHERE bucket_id = $1 AND name = ANY($2::text[]) RETURNING file_key, "
            "json_build_object('id', id, 'name', name, 'bucket_id', bucket_id, 'owner', owner, "
            "'created_at', created_at, 'updated_at', updated_at, 'last_accessed_at', last_accessed_at, "
            "'metadata', json_build_object('mimetype', content_type, 'size', size, 'cacheControl', cache_control))::text",
            {bucket, rest::array_literal(names)});
        if (!rows) return fail(rows.error());
        for (const auto& row : rows->rows) {
            keys.push_back(row[0].value_or(""));
            removed.push_back(nlohmann::json::parse(row[1].value_or("null")));
        }
        return {};
    });
    // Returns before the removal loop, so after a failed deletion the files stay with their rows.
    if (!deleted) return error_response(storage_error_of(deleted.error()));
    // The rows are gone, so nobody can reach these files any more.
    for (const auto& key : keys) blobs_.remove(key);
    return json_response(200, removed);
}

}  // namespace velmora::server::storage
