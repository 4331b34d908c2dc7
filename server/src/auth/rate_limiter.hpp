#pragma once
// Sliding-window request limits per key ("sign_in:address:127.0.0.1",
// "recovery:email:ana@example.org", …), counted in the database (auth.take_rate_limit) so that
// every server on one database enforces the same limit. Thread-safe: handlers run on several
// workers.

#include <atomic>
#include <cstdint>
#include <string>

#include "auth/auth_error.hpp"
#include "auth/auth_settings.hpp"
#include "db/database.hpp"
#include "velmora/result.hpp"

namespace velmora::server::auth {

class RateLimiter {
public:
    explicit RateLimiter(Database& database) : database_(database) {}

    // Counts one request for `key` and answers 0 when it is within `limit`, else the number of
    // seconds until the next request would be allowed (nothing is counted then).
    Result<std::int64_t, AuthError> acquire(const std::string& key, const RateLimit& limit, std::int64_t now);

private:
    Database& database_;
    std::atomic<std::int64_t> next_sweep_{0};
};

}  // namespace velmora::server::auth
