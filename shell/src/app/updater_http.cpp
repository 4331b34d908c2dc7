/*
 * Wraps one libsoup session that sends blocking GET requests and returns the whole body in memory.
 * create() sets the session up and hands it to the client object, which releases it in its
 * destructor. A Result error means that no complete response was read; an HTTP error status is
 * still a successful result, so callers must check the status themselves.
 */
#include "app/updater_http.hpp"

#include <libsoup/soup.h>

namespace velmora::app {

Result<UpdateHttpClient> UpdateHttpClient::create(const std::optional<std::string>& extra_ca_file) {
    SoupSession* session = soup_session_new();
    if (extra_ca_file) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GTlsDatabase) database = g_tls_file_database_new(extra_ca_file->c_str(), &error);
        if (!database) {
            // No client object owns the session yet, so it is released here by hand.
            g_object_unref(session);
            return fail("cannot read the CA file " + *extra_ca_file + ": " + error->message);
        }
        soup_session_set_tls_database(session, database);
    }
    return UpdateHttpClient(session);
}

UpdateHttpClient::UpdateHttpClient(UpdateHttpClient&& other) noexcept : session_(other.session_) {
    // The moved-from client must not release the session a second time.
    other.session_ = nullptr;
}

UpdateHttpClient::~UpdateHttpClient() {
    if (session_) g_object_unref(session_);
}

Result<HttpResponse> UpdateHttpClient::get(const std::string& url, const char* accept) const {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GUri) uri =
        g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
    if (!uri) return fail("invalid URL " + url + ": " + error->message);
    g_autoptr(SoupMessage) message = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
    if (!message) return fail("invalid URL " + url);
    soup_message_headers_replace(soup_message_get_request_headers(message), "Accept", accept);

    g_autoptr(GBytes) body =
        soup_session_send_and_read(static_cast<SoupSession*>(session_), message, nullptr, &error);
    if (!body) return fail(std::string(error->message));

    HttpResponse response;
    response.status = soup_message_get_status(message);
    const char* reason = soup_message_get_reason_phrase(message);
    response.status_text = std::to_string(response.status);
    // Status 404 with the phrase "Not Found" gives "404 Not Found"; without a phrase the text is
    // just "404".
    if (reason && *reason) response.status_text += std::string(" ") + reason;
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(body, &size));
    // Copied, because the GBytes is released on return.
    response.body.assign(data, data + size);
    return response;
}

}  // namespace velmora::app
