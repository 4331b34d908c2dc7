#pragma once
// Everything under /rest/v1: table reads and writes and function calls, each run in one
// transaction under the caller's role and claims, so that row-level security decides.

#include <memory>
#include <mutex>
#include <string>

#include "db/database.hpp"
#include "http/exchange.hpp"
#include "rest/schema_cache.hpp"

namespace velmora::server::rest {

struct RestSettings {
    std::string jwt_secret;
    std::string publishable_key;
    std::string schema = "public";
};

class RestService {
public:
    RestService(Database& database, RestSettings settings);

    // Reads the schema cache again (at start-up and after migrations).
    Result<void, DbError> reload_schema();

    // Answers one request whose path starts with "/rest/v1". Never throws.
    HttpResponse handle(const HttpRequest& request);

private:
    std::shared_ptr<const SchemaCache> cache() const;

    Database& database_;
    RestSettings settings_;
    mutable std::mutex cache_mutex_;
    std::shared_ptr<const SchemaCache> cache_;
};

}  // namespace velmora::server::rest
