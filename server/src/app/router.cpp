/*
 * Answers one request by its path, trying the services and built-in endpoints first, then the
 * fixed site pages, and last the web client's files. The first test that matches decides, so their
 * order matters. A service pointer that is null, or an empty discovery callback, lets its path
 * fall through to the tests below it.
 */
#include "app/router.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "app/discovery.hpp"
#include "app/static_files.hpp"
#include "auth/auth_service.hpp"
#include "functions/function_host.hpp"
#include "functions/marketplace.hpp"
#include "mail/outbox_page.hpp"
#include "rest/rest_service.hpp"
#include "storage/storage_service.hpp"

namespace velmora::server::app {

// The size test comes before the index because a path equal to the prefix has no character at
// prefix.size() to read.
bool path_under(std::string_view path, std::string_view prefix) {
    return path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

HttpResponse route(const Routes& routes, const HttpRequest& request) {
    const std::string& path = request.path;
    if (path_under(path, "/rest/v1")) return routes.rest.handle(request);
    if (path_under(path, "/auth/v1")) return routes.auth.handle(request);
    if (routes.storage && path_under(path, "/storage/v1")) return routes.storage->handle(request);
    if (routes.functions && path_under(path, "/functions/v1")) return routes.functions->handle(request);
    if (routes.payments && path_under(path, "/_payments")) return routes.payments->handle_page(request);
    if (path_under(path, "/_mail")) return mail::handle_outbox_page(request, routes.outbox_dir);
    if (path == "/.well-known/velmora.json" && routes.discovery) {
        return discovery_response(routes.discovery(), request);
    }
    if (path == "/_health") {
        HttpResponse response;
        response.set_header("Content-Type", "application/json");
        nlohmann::json health = {{"status", "ok"}};
        if (routes.realtime_state) health["realtime"] = routes.realtime_state();
        response.body = health.dump();
        return response;
    }
    // The services above get requests of any method; below here there are only files to read, so a
    // POST to an unclaimed path ends as not found.
    if (request.method != "GET" && request.method != "HEAD") return not_found_response();

    static constexpr std::array<std::string_view, 5> kSitePages = {"/privacy", "/terms", "/contact",
                                                                   "/district-terms", "/download"};
    for (auto page : kSitePages) {
        // Both "/terms" and "/terms/" give terms.html from site_dir. If that file does not
        // resolve, the request goes on to the client's files.
        if (path == page || path == std::string(page) + "/") {
            if (auto file = resolve_inside(routes.site_dir, std::string(page) + ".html")) return file_response(*file);
        }
    }
    // "/" names the folder itself, so it goes straight to index.html.
    if (path != "/") {
        if (auto file = resolve_inside(routes.client_dir, path)) return file_response(*file);
    }
    // Client routes ("/confirm", "/reset-password", join links…) are resolved by the client.
    if (auto entry = resolve_inside(routes.client_dir, "/index.html")) return file_response(*entry);
    return not_found_response();
}

}  // namespace velmora::server::app
