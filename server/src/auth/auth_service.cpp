#include "auth/auth_service.hpp"

namespace velmora::server::auth {

class RateLimiter {};

AuthService::AuthService(Database& database, mail::Mailer& mailer, AuthSettings settings)
    : database_(database), mailer_(mailer), settings_(std::move(settings)), limiter_(std::make_unique<RateLimiter>()) {}

AuthService::~AuthService() = default;

HttpResponse AuthService::handle(const HttpRequest&) {
    HttpResponse response;
    response.status = 501;
    response.set_header("Content-Type", "application/json");
    response.body = R"({"code":"not_implemented","message":"Not implemented yet"})";
    return response;
}

void apply_auth_environment(AuthSettings&) {}

}  // namespace velmora::server::auth
