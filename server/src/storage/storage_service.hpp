#pragma once
// Everything under /storage/v1: uploads, replacements, removals, downloads and signed links.
// Object rows are read and written in one transaction under the caller's role and claims, so
// row-level security on storage.objects decides; only signed links and public buckets are
// served on the server's own authority, after their own checks.

#include <cstdint>
#include <string>

#include "db/database.hpp"
#include "http/exchange.hpp"
#include "rest/caller.hpp"
#include "storage/blob_store.hpp"
#include "storage/signed_url.hpp"
#include "storage/storage_error.hpp"

namespace velmora::server::storage {

struct StorageSettings {
    std::string jwt_secret;
    std::string publishable_key;
    std::filesystem::path root;  // <data dir>/storage
    std::size_t max_object_bytes = 50 * 1024 * 1024;
    std::int64_t max_link_lifetime_seconds = 10LL * 365 * 24 * 3600;
};

// Where a request points: the bucket and the (decoded, checked) object name, if any.
struct ObjectRef {
    std::string bucket;
    std::string name;
};

class StorageService {
public:
    StorageService(Database& database, StorageSettings settings);
    Result<void, std::string> prepare();
    // The folder the HTTP layer writes upload bodies to as they arrive.
    const std::filesystem::path& upload_spool_dir() const { return blobs_.spool_dir(); }

    // Answers one request whose path starts with "/storage/v1". Never throws.
    HttpResponse handle(const HttpRequest& request);

private:
    HttpResponse upload(const HttpRequest& request, const rest::Caller& caller, const ObjectRef& ref, bool replace);
    HttpResponse remove(const HttpRequest& request, const rest::Caller& caller, const std::string& bucket);
    HttpResponse download(const HttpRequest& request, const rest::Caller& caller, const ObjectRef& ref);
    HttpResponse download_public(const HttpRequest& request, const ObjectRef& ref);
    HttpResponse download_signed(const HttpRequest& request, const ObjectRef& ref);
    HttpResponse sign_one(const HttpRequest& request, const rest::Caller& caller, const ObjectRef& ref);
    HttpResponse sign_many(const HttpRequest& request, const rest::Caller& caller, const std::string& bucket);

    // Runs `work` as the caller (or as the service role when `caller` is null).
    Result<void, DbError> as_caller(const rest::Caller* caller, const std::function<Result<void, DbError>(Transaction&)>& work);
    // Serves the row found by `sql` ($1 bucket, $2 name; columns file_key, content_type,
    // cache_control, updated_at) with the safe headers.
    HttpResponse serve(const HttpRequest& request, const rest::Caller* caller, const ObjectRef& ref, const std::string& sql);

    Database& database_;
    StorageSettings settings_;
    BlobStore blobs_;
    UrlSigner signer_;
};

// Error mapping shared by the handlers: unique violations are 409, refused rights 403.
StorageError storage_error_of(const DbError& error);

}  // namespace velmora::server::storage
