#pragma once
// Sends each request to the service that owns its path.

#include <filesystem>
#include <functional>
#include <string>

#include "http/exchange.hpp"

namespace velmora::server {
namespace rest { class RestService; }
namespace auth { class AuthService; }
namespace storage { class StorageService; }
namespace functions { class FunctionHost; class Marketplace; }
}  // namespace velmora::server

namespace velmora::server::app {

struct Routes {
    rest::RestService& rest;
    auth::AuthService& auth;
    std::filesystem::path outbox_dir;
    std::filesystem::path client_dir;
    std::filesystem::path site_dir;
    storage::StorageService* storage = nullptr;
    functions::FunctionHost* functions = nullptr;
    // The realtime change feed's state for /_health ("on", "starting", "retrying"); none when
    // the server runs without one.
    std::function<std::string()> realtime_state;
    functions::Marketplace* payments = nullptr;  // /_payments: webhooks and the test payment pages
    // The discovery document's text (/.well-known/velmora.json), asked for on each request because
    // a translation service may tell its languages only once it answers.
    std::function<std::string()> discovery;
};

HttpResponse route(const Routes& routes, const HttpRequest& request);

// True when `path` is `prefix` or lies below it ("/rest/v1", "/rest/v1/posts"; not "/rest/v10").
bool path_under(std::string_view path, std::string_view prefix);

}  // namespace velmora::server::app
