// Downloads and signed links of the storage service.
#include <chrono>
#include <set>

#include <nlohmann/json.hpp>

#include "rest/query_parser.hpp"
#include "rest/sql_builder.hpp"
#include "storage/object_key.hpp"
#include "storage/storage_service.hpp"

namespace velmora::server::storage {
namespace {

// Whole seconds, the unit of the iat and exp claims; signing and verifying both take their time
// from here.
std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

HttpResponse json_response(const nlohmann::json& body) {
    HttpResponse response;
    response.set_header("Content-Type", "application/json");
    response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

// The first match wins, so "download=a&download=b" gives "a". A query that cannot be decoded
// counts as lacking the key. A key with an empty value gives "", which serve treats differently
// from an absent one.
std::optional<std::string> query_value(const HttpRequest& request, std::string_view key) {
    auto pairs = rest::decode_form(request.query);
    if (!pairs) return std::nullopt;
    for (const auto& [name, value] : *pairs) {
        if (name == key) return value;
    }
    return std::nullopt;
}

// serve reads these columns by position, so their order must match the query in download_public.
// The query names no user: which rows it finds depends on the role as_caller has set.
constexpr const char* kVisibleObject =
    "SELECT file_key, content_type, cache_control FROM storage.objects WHERE bucket_id = $1 AND name = $2";

Result<std::int64_t, StorageError> read_lifetime(const nlohmann::json& body, std::int64_t maximum) {
    // A body that failed to parse is not an object, so it stops here too. The number must be a
    // JSON integer: 60 passes, 60.0 and "60" do not.
    if (!body.is_object() || !body.contains("expiresIn") || !body["expiresIn"].is_number_integer()) {
        return fail(invalid_request("expiresIn must be a whole number of seconds"));
    }
    auto seconds = body["expiresIn"].get<std::int64_t>();
    // Both ends are allowed. An unsigned value too large for int64 turns negative in the
    // conversion, 18446744073709551615 becoming -1, and so is refused here as well.
    if (seconds < 1 || seconds > maximum) return fail(invalid_request("expiresIn is out of range"));
    return seconds;
}

}  // namespace

// Shared end of the three download routes. It looks the object up with the given query, opens its
// file and builds the headers. A null caller runs the query as the service role, so a route
// passing null must settle access itself, in its query or before the call.
HttpResponse StorageService::serve(const HttpRequest& request, const rest::Caller* caller, const ObjectRef& ref,
                                   const std::string& sql) {
    std::optional<DbRow> row;
    auto found = as_caller(caller, [&](Transaction& tx) -> Result<void, DbError> {
        auto result = tx.exec(sql, {ref.bucket, ref.name});
        if (!result) return fail(result.error());
        // The row is copied out because the result ends with the lambda. Finding nothing is not a
        // database error; the empty row becomes a 404 below, the same for a missing object and one
        // hidden from the caller.
        if (!result->rows.empty()) row = result->rows.front();
        return {};
    });
    if (!found) return error_response(storage_error_of(found.error()));
    if (!row) return error_response(object_not_found());
    // Opened here, before the answer is written: the bytes go out in pieces from this file.
    auto file = blobs_.open((*row)[0].value_or(""));
    // The lookup has already ended, so the file may be gone although its row was found; that is
    // answered like a missing object.
    if (!file) return error_response(object_not_found());

    HttpResponse response;
    std::string stored_type = (*row)[1].value_or("application/octet-stream");
    // Only the check for active types uses this form, without parameters: "text/html;
    // charset=utf-8" is judged as "text/html", while the header keeps the full stored type.
    std::string type = media_type(stored_type).value_or("application/octet-stream");
    response.set_header("Content-Type", stored_type);
    if (auto cache = (*row)[2]; cache && !cache->empty()) response.set_header("Cache-Control", *cache);
    // The web client shares this origin: a stored file must never run or render as a page here.
    response.set_header("X-Content-Type-Options", "nosniff");
    // sandbox without exceptions disables scripts and gives the document an opaque origin;
    // default-src 'none' stops it from loading anything else.
    response.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
    auto wanted = query_value(request, "download");
    // If the second decoding fails, the name decoded once is kept.
    if (wanted) {
        // The client library encodes the name with encodeURIComponent and then the whole link
        // with encodeURI, so the name arrives encoded twice.
        if (auto decoded = rest::percent_decode(*wanted, false)) wanted = std::move(decoded).value();
    }
    // The key's presence asks for an attachment and its value only names it. For "2024/a.png",
    // download=b.png gives "b.png", an empty download gives "a.png", and without the key an image
    // gets no Content-Disposition. Active types get one in every case.
    if (wanted || is_active_type(type)) {
        std::string filename = wanted && !wanted->empty() ? *wanted : base_name(ref.name);
        response.set_header("Content-Disposition", attachment_disposition(filename));
    }
    response.body_file = std::move(file).value();
    return response;
}

HttpResponse StorageService::download(const HttpRequest& request, const rest::Caller& caller, const ObjectRef& ref) {
    return serve(request, &caller, ref, kVisibleObject);
}

// The query runs as the service role, so b.public in it is the access check. An object in a bucket
// that is not public gets the same 404 as a missing one.
HttpResponse StorageService::download_public(const HttpRequest& request, const ObjectRef& ref) {
    return serve(request, nullptr, ref,
                 "SELECT o.file_key, o.content_type, o.cache_control FROM storage.objects o "
                 "JOIN storage.buckets b ON b.id = o.bucket_id WHERE b.public AND o.bucket_id = $1 AND o.name = $2");
}

HttpResponse StorageService::download_signed(const HttpRequest& request, const ObjectRef& ref) {
    auto token = query_value(request, "token");
    if (!token || token->empty()) return error_response(invalid_token("The link has no token"));
    // The bucket and name come from the path and must equal the token's url claim, so a token
    // cannot be moved to another object. After this the service role reads the row; the rights of
    // whoever signed the link are not asked again.
    if (auto valid = signer_.verify(*token, ref.bucket, ref.name, unix_now()); !valid) {
        return error_response(invalid_token("The link is not valid: " + valid.error()));
    }
    return serve(request, nullptr, ref, kVisibleObject);
}

HttpResponse StorageService::sign_one(const HttpRequest& request, const rest::Caller& caller, const ObjectRef& ref) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    auto lifetime = read_lifetime(body, settings_.max_link_lifetime_seconds);
    if (!lifetime) return error_response(lifetime.error());
    // Only an object the caller may read can be shared by a link.
    bool visible = false;
    auto checked = as_caller(&caller, [&](Transaction& tx) -> Result<void, DbError> {
        auto result = tx.exec(kVisibleObject, {ref.bucket, ref.name});
        if (!result) return fail(result.error());
        // Only whether a row came back matters here; its columns are not used.
        visible = !result->rows.empty();
        return {};
    });
    if (!checked) return error_response(storage_error_of(checked.error()));
    if (!visible) return error_response(object_not_found());
    auto token = signer_.sign(ref.bucket, ref.name, unix_now(), *lifetime);
    // The link is relative to /storage/v1, the prefix that StorageService::handle strips before it
    // matches routes.
    return json_response({{"signedURL", "/object/sign/" + ref.bucket + "/" + ref.name + "?token=" + token}});
}

// Answers one entry for each requested path, in the request's order and with duplicates kept. For
// ["a.png", "x/../y"] with a readable "a.png", the first entry gets a link and the second an
// error, and the request as a whole still succeeds.
HttpResponse StorageService::sign_many(const HttpRequest& request, const rest::Caller& caller, const std::string& bucket) {
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    auto lifetime = read_lifetime(body, settings_.max_link_lifetime_seconds);
    if (!lifetime) return error_response(lifetime.error());
    if (!body.contains("paths") || !body["paths"].is_array()) return error_response(invalid_request("paths must be a list"));
    std::vector<std::string> paths;
    for (const auto& item : body["paths"]) {
        // Unlike an unusable name, an item that is not text refuses the whole list.
        if (!item.is_string()) return error_response(invalid_request("each path must be text"));
        paths.push_back(item.get<std::string>());
    }
    std::set<std::string> visible;
    auto checked = as_caller(&caller, [&](Transaction& tx) -> Result<void, DbError> {
        // One query covers the whole list under the caller's role; names it does not return are
        // reported as errors below.
        auto result = tx.exec("SELECT name FROM storage.objects WHERE bucket_id = $1 AND name = ANY($2::text[])",
                              {bucket, rest::array_literal(paths)});
        if (!result) return fail(result.error());
        for (const auto& row : result->rows) visible.insert(row[0].value_or(""));
        return {};
    });
    if (!checked) return error_response(storage_error_of(checked.error()));
    nlohmann::json answer = nlohmann::json::array();
    // Read once, so all links of one answer expire at the same second.
    const auto now = unix_now();
    for (const auto& path : paths) {
        bool usable = check_object_name(path) && visible.contains(path);
        if (!usable) {
            answer.push_back({{"error", "Either the object does not exist or you do not have access to it"},
                              {"path", path}, {"signedURL", nullptr}});
            continue;
        }
        auto token = signer_.sign(bucket, path, now, *lifetime);
        answer.push_back({{"error", nullptr}, {"path", path}, {"signedURL", "/object/sign/" + bucket + "/" + path + "?token=" + token}});
    }
    return json_response(answer);
}

}  // namespace velmora::server::storage
