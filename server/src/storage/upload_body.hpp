#pragma once
// The bytes of an upload and what comes with them: either a multipart form (as the client sends
// a Blob or File: a `cacheControl` part, maybe `metadata`, then the file part with its own
// Content-Type) or a raw body with the type in the request's own Content-Type header.

#include <optional>
#include <string>
#include <string_view>

#include "http/exchange.hpp"
#include "velmora/result.hpp"

namespace velmora::server::storage {

struct UploadBody {
    std::string bytes;
    std::string content_type = "application/octet-stream";
    std::string cache_control = "max-age=3600";
    std::optional<std::string> metadata_json;
};

Result<UploadBody, std::string> read_upload(const HttpRequest& request);

// The boundary parameter of a multipart Content-Type, unquoted.
std::optional<std::string> multipart_boundary(std::string_view content_type);

}  // namespace velmora::server::storage
