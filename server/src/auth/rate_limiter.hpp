#pragma once
// Sliding-window request limits, kept in memory per key ("sign_in:address:127.0.0.1",
// "recovery:email:ana@example.org", …). Thread-safe: handlers run on several workers.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "auth/auth_settings.hpp"

namespace velmora::server::auth {

class RateLimiter {
public:
    // Counts one request for `key` at `now` (seconds) and returns 0 when it is within `limit`,
    // else the number of seconds until the next request would be allowed (nothing is counted).
    std::int64_t acquire(const std::string& key, const RateLimit& limit, std::int64_t now);

private:
    void forget_idle_keys(std::int64_t now);

    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<std::int64_t>> windows_;  // request times per key
    std::unordered_map<std::string, std::int64_t> window_lengths_;
    std::int64_t next_sweep_ = 0;
};

}  // namespace velmora::server::auth
