#include "auth/rate_limiter.hpp"

#include <algorithm>

namespace velmora::server::auth {

std::int64_t RateLimiter::acquire(const std::string& key, const RateLimit& limit, std::int64_t now) {
    if (limit.max_requests <= 0) return 0;
    std::lock_guard lock(mutex_);
    forget_idle_keys(now);
    auto& times = windows_[key];
    window_lengths_[key] = limit.window_seconds;
    while (!times.empty() && times.front() <= now - limit.window_seconds) times.pop_front();
    if (static_cast<int>(times.size()) >= limit.max_requests) {
        return std::max<std::int64_t>(1, times.front() + limit.window_seconds - now);
    }
    times.push_back(now);
    return 0;
}

void RateLimiter::forget_idle_keys(std::int64_t now) {
    // Keys whose window has passed would otherwise accumulate, one per address ever seen.
    if (now < next_sweep_) return;
    next_sweep_ = now + 60;
    for (auto it = windows_.begin(); it != windows_.end();) {
        const auto length = window_lengths_[it->first];
        if (it->second.empty() || it->second.back() <= now - length) {
            window_lengths_.erase(it->first);
            it = windows_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace velmora::server::auth
