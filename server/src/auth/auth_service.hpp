#pragma once
// The auth service: everything under /auth/v1, as the hosted backend's JS client speaks it.
// Handlers run synchronously on a worker thread and may block on the database.

#include <cstdint>
#include <functional>
#include <memory>

#include "auth/auth_settings.hpp"
#include "db/database.hpp"
#include "http/exchange.hpp"
#include "mail/mailer.hpp"

namespace velmora::server::auth {

class RateLimiter;

class AuthService {
public:
    // `database` and `mailer` must outlive the service.
    AuthService(Database& database, mail::Mailer& mailer, AuthSettings settings);
    ~AuthService();
    AuthService(const AuthService&) = delete;
    AuthService& operator=(const AuthService&) = delete;

    // Answers one request whose path starts with "/auth/v1". Never throws.
    HttpResponse handle(const HttpRequest& request);

    const AuthSettings& settings() const { return settings_; }

private:
    Database& database_;
    mail::Mailer& mailer_;
    AuthSettings settings_;
    std::unique_ptr<RateLimiter> limiter_;
};

}  // namespace velmora::server::auth
