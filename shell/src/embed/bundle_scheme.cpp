/*
 * Answers the web view's requests for the bundle from the table compiled into the program. Each
 * request goes through one handler: its path is checked, resolved to an asset, decompressed and
 * wrapped in a response, and an HTML page also gets a content security policy built for that one
 * response. A step that fails records its error and returns, and the finisher object then reports
 * it to WebKit. The settings the handler needs are stored once at registration and only read
 * afterwards.
 */
#include "embed/bundle_scheme.hpp"

#include <memory>
#include <string>
#include <vector>

#include "embed/server_connection.hpp"
#include "lib/asset_resolver.hpp"
#include "lib/csp.hpp"
#include "lib/logger.hpp"
#include "lib/shell_scripts.hpp"

namespace velmora::embed {
namespace {

// Allocated at registration, handed to every request as user data, and deleted by the destroy
// function registered with it.
struct SchemeData {
    std::vector<std::string> exempt_directives;
};

// Finishes a request exactly once: either with the response given to respond(), or, if the
// handler returns without one, with the error it recorded (or a generic one).
class RequestFinisher {
public:
    // Takes no reference on the request, so the finisher must not outlive the handler call that
    // created it.
    explicit RequestFinisher(WebKitURISchemeRequest* request) : request_(request) {}
    // A copy would have its own finished_ flag and would finish the same request a second time.
    RequestFinisher(const RequestFinisher&) = delete;
    RequestFinisher& operator=(const RequestFinisher&) = delete;
    ~RequestFinisher() {
        if (finished_) return;
        // The message goes in as an argument to "%s" because it can contain text derived from the
        // request, where a percent sign would otherwise be read as a format.
        g_autoptr(GError) error =
            g_error_new(G_IO_ERROR, error_code_, "%s", error_message_.c_str());
        webkit_uri_scheme_request_finish_error(request_, error);
    }

    void respond(WebKitURISchemeResponse* response) {
        webkit_uri_scheme_request_finish_with_response(request_, response);
        finished_ = true;
    }
    // Only records the error; WebKit hears of it when the finisher goes out of scope. A refused
    // path, for example, stores G_IO_ERROR_PERMISSION_DENIED, the handler returns, and the
    // destructor sends it.
    void refuse(GIOErrorEnum code, std::string message) {
        error_code_ = code;
        error_message_ = std::move(message);
    }

private:
    WebKitURISchemeRequest* request_;
    bool finished_ = false;
    GIOErrorEnum error_code_ = G_IO_ERROR_FAILED;
    std::string error_message_ = "the bundle could not answer this request";
};

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& data = *static_cast<const SchemeData*>(user_data);
    const assets::AssetTable& table = assets::compiled_table();
    // Created before the first check so that every return below finishes the request.
    RequestFinisher finisher(request);

    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is treated as one for the root, "/".
    auto path = assets::request_path(raw_path ? raw_path : "/");
    if (!path) {
        log::warn(config::kLogTarget, "refused bundle request for " +
                                          std::string(raw_path ? raw_path : "") + ": " +
                                          path.error());
        finisher.refuse(G_IO_ERROR_PERMISSION_DENIED, path.error());
        return;
    }
    assets::Resolution resolution = assets::resolve(table, *path);
    // The resolver hands back its fallback steps as text, and they are logged even when no asset
    // was found.
    for (const auto& line : resolution.fallback_log) log::debug(config::kLogTarget, line);
    if (!resolution.asset) {
        finisher.refuse(G_IO_ERROR_NOT_FOUND, "the bundle has no entry page");
        return;
    }
    auto bytes = assets::decompress(*resolution.asset);
    if (!bytes) {
        log::error(config::kLogTarget, std::string("cannot serve ") +
                                           std::string(resolution.asset->path) + ": " +
                                           bytes.error());
        finisher.refuse(G_IO_ERROR_INVALID_DATA, bytes.error());
        return;
    }

    // Hand the decompressed buffer to GBytes without copying it again.
    auto* owned = new std::vector<std::uint8_t>(std::move(bytes.value()));
    // The free function gets the vector object, not its data pointer, and deletes it when the last
    // reference to the bytes is dropped. Nothing may resize the vector before then, since the
    // bytes point into its storage.
    g_autoptr(GBytes) body = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
    // The stream holds its own reference to the bytes, so the body outlives this function's
    // references while WebKit reads it.
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    // Copied into a string because WebKit needs null-terminated text.
    const std::string mime(resolution.asset->mime);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());

    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Only pages carry the policy; other assets are sent without it. The nonces are issued anew
    // for each HTML response, so a page's policy cannot be reused for another load.
    if (mime == "text/html") {
        std::vector<std::string> hashes(table.script_hashes().begin(), table.script_hashes().end());
        // The policy follows the server chosen now, so a page loaded after a switch names it.
        const std::string policy = csp::complete_for_page(
            server_connection().policy(), hashes, shell_scripts().issue_page_nonces(), data.exempt_directives);
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    finisher.respond(response);
}

}  // namespace

void register_bundle_scheme(WebKitWebContext* context, const config::StaticConfig& config) {
    // The context lives for the whole process, so the scheme's data does too.
    auto* data = new SchemeData{config.csp_exempt_directives};
    const std::string scheme(config::kBundleScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request, data,
                                           [](gpointer p) { delete static_cast<SchemeData*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace velmora::embed
