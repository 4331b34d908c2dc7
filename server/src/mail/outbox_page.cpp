/*
 * Answers a request for the local outbox by reading the folder afresh and rendering what it finds.
 * The method is checked before any file is touched; the request then picks JSON or HTML, and both
 * forms carry the same messages in the order the reader returned them. Nothing is kept between
 * requests.
 */
#include "mail/outbox_page.hpp"

#include "mail/messages.hpp"
#include "mail/outbox.hpp"

namespace velmora::server::mail {
namespace {

// Compares whole parameters, so "xformat=json" does not match. For "a=1&format=json" the first
// pass tests [0,3), the second starts at 4 and matches; after the last parameter start is size +
// 1, which ends the loop.
bool wants_json(const HttpRequest& request) {
    if (request.path == "/_mail/messages.json") return true;
    const std::string_view query = request.query;
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        if (query.substr(start, end - start) == "format=json") return true;
        start = end + 1;
    }
    return false;
}

std::string html_listing(const std::vector<nlohmann::json>& messages) {
    std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Velmora outbox</title>"
        "<style>body{font-family:sans-serif;margin:2em;max-width:60em}article{border:1px solid #ccc;"
        "border-radius:8px;padding:1em;margin:1em 0}pre{white-space:pre-wrap}</style></head><body>"
        "<h1>Outbox</h1><p>Mail the local server would have sent, newest first.</p>";
    if (messages.empty()) page += "<p>No messages yet.</p>";
    for (const auto& message : messages) {
        // Every value goes through html_escape here, so new fields should be read with this helper
        // too. A missing key shows as empty text.
        const auto field = [&](const char* name) { return html_escape(message.value(name, std::string())); };
        page += "<article><h2>" + field("subject") + "</h2><p>To: " + field("to") + "<br>Sent: " + field("created_at") +
                "</p>";
        if (!message.value("link", std::string()).empty()) {
            page += "<p><a href=\"" + field("link") + "\">Open the link</a></p>";
        }
        page += "<pre>" + field("text") + "</pre></article>";
    }
    return page + "</body></html>";
}

}  // namespace

HttpResponse handle_outbox_page(const HttpRequest& request, const std::filesystem::path& outbox_directory) {
    HttpResponse response;
    if (request.method != "GET" && request.method != "HEAD") {
        response.status = 405;
        response.set_header("Allow", "GET, HEAD");
        return response;
    }
    const auto messages = read_outbox(outbox_directory);
    response.set_header("Cache-Control", "no-store");
    if (wants_json(request)) {
        response.set_header("Content-Type", "application/json");
        // By default dump throws on text that is not valid UTF-8; the replace handler puts U+FFFD
        // there instead, so one odd message cannot fail the whole listing.
        response.body = nlohmann::json(messages).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        response.set_header("Content-Type", "text/html; charset=utf-8");
        // The page shows mail bodies; nothing in them may run as script on the server's origin.
        response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
        response.body = html_listing(messages);
    }
    return response;
}

}  // namespace velmora::server::mail
