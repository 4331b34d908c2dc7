#include "auth/rate_limiter.hpp"

#include "auth/auth_db.hpp"

namespace velmora::server::auth {

Result<std::int64_t, AuthError> RateLimiter::acquire(const std::string& key, const RateLimit& limit, std::int64_t now) {
    if (limit.max_requests <= 0) return 0;
    // Keys whose window has passed would otherwise accumulate, one per address ever seen; each
    // server sweeps about once a minute.
    auto sweep_due = next_sweep_.load();
    const bool sweep = now >= sweep_due && next_sweep_.compare_exchange_strong(sweep_due, now + 60);
    return in_transaction<std::int64_t>(database_, [&](Transaction& tx) -> Result<std::int64_t, AuthError> {
        if (sweep) {
            if (auto swept = run(tx, "select auth.forget_rate_limit_hits()"); !swept) return fail(swept.error());
        }
        auto wait = run(tx, "select auth.take_rate_limit($1, $2::integer, $3::integer)",
                        {key, std::to_string(limit.max_requests), std::to_string(limit.window_seconds)});
        if (!wait) return fail(wait.error());
        return std::stoll(text_or_empty(wait->rows.at(0).at(0)));
    });
}

}  // namespace velmora::server::auth
