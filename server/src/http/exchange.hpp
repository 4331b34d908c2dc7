#pragma once
// The server's own view of one HTTP exchange, independent of the HTTP library, so that every
// service (REST, auth, storage, functions) can be written and tested without sockets.
// Service handlers are plain synchronous functions: the HTTP layer calls them on a worker
// thread, never on the I/O loop, so they may block on the database.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/body_file.hpp"

namespace velmora::server {

struct HttpRequest {
    std::string method;  // upper case: "GET", "POST", …
    std::string path;    // as sent (still percent-encoded), without the query: "/auth/v1/token"
    std::string query;   // the raw query string without '?', still form-encoded
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    // A storage upload's body is written to this file while it arrives instead of into `body`.
    // The HTTP layer removes the file once the answer is made; a handler that keeps the bytes
    // moves the file away first.
    std::optional<std::filesystem::path> body_file;
    std::string client_address;  // the peer's IP address, for rate limits

    // The first header of that (lower-case) name.
    std::optional<std::string_view> header(std::string_view lower_name) const {
        for (const auto& [name, value] : headers) {
            if (name == lower_name) return value;
        }
        return std::nullopt;
    }
};

struct HttpResponse {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // CORS headers are added by the HTTP layer
    std::string body;
    // When set, the answer's body is this file's bytes (sent in pieces) and `body` is unused.
    std::shared_ptr<const BodyFile> body_file = nullptr;

    void set_header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

}  // namespace velmora::server
