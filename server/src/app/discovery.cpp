/*
 * Builds the public JSON that tells clients where this server's services are, and answers requests
 * for it. Addresses lose their trailing slashes first, and the WebSocket address is derived from
 * the API's.
 */
#include "app/discovery.hpp"

#include <nlohmann/json.hpp>

#include "app/static_files.hpp"

namespace velmora::server::app {
namespace {

// Removes every trailing slash, so that a path can be appended without doubling it.
std::string without_trailing_slash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

// The offsets 8 and 7 are the lengths of the two prefixes. Any other text comes back unchanged.
std::string websocket_url(const std::string& http_url) {
    if (http_url.starts_with("https://")) return "wss://" + http_url.substr(8);
    if (http_url.starts_with("http://")) return "ws://" + http_url.substr(7);
    return http_url;
}

// An empty client or site address falls back to the API's own address.
std::string discovery_document(const DiscoveryFacts& facts) {
    const auto api = without_trailing_slash(facts.public_url);
    const nlohmann::json document = {
        {"api_url", api},
        {"realtime_url", websocket_url(api) + "/realtime/v1"},
        {"publishable_key", facts.publishable_key},
        {"web_url", without_trailing_slash(facts.hosted_client_url.empty() ? api : facts.hosted_client_url)},
        {"site_url", without_trailing_slash(facts.site_url.empty() ? api : facts.site_url)},
        {"version", facts.version},
        {"features",
         {{"assistant", facts.assistant}, {"translation", facts.translation_languages}, {"payments", facts.payments}}},
    };
    return document.dump();
}

// HEAD gets the same headers as GET but no body; other methods get the not-found answer.
HttpResponse discovery_response(const std::string& document, const HttpRequest& request) {
    if (request.method != "GET" && request.method != "HEAD") return not_found_response();
    HttpResponse response;
    response.set_header("Content-Type", "application/json");
    // Settings change only with a restart; a few minutes of caching spares every start-up a read.
    response.set_header("Cache-Control", "public, max-age=300");
    if (request.method == "GET") response.body = document;
    return response;
}

}  // namespace velmora::server::app
