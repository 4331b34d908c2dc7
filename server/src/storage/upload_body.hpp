#pragma once
// The bytes of an upload and what comes with them: either a multipart form (as the client sends
// a Blob or File: a `cacheControl` part, maybe `metadata`, then the file part with its own
// Content-Type) or a raw body with the type in the request's own Content-Type header. The body
// is in memory or in the file the HTTP layer spooled it to; either way it is read piece by
// piece, and the upload names where the file's bytes lie within it, so a large file is never
// copied into memory.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/exchange.hpp"
#include "velmora/result.hpp"

namespace velmora::server::storage {

// A request body, read by position.
class BodySource {
public:
    // Opens the request's spooled body file when it has one.
    explicit BodySource(const HttpRequest& request);
    ~BodySource();
    BodySource(const BodySource&) = delete;
    BodySource& operator=(const BodySource&) = delete;

    bool readable() const { return !file_ || fd_ >= 0; }
    std::size_t size() const { return size_; }
    // Up to `length` bytes from `offset` (fewer at the end).
    Result<std::string, std::string> read(std::size_t offset, std::size_t length) const;
    // Where `needle` first starts at or after `from`, reading `piece` bytes at a time.
    Result<std::optional<std::size_t>, std::string> find(std::string_view needle, std::size_t from,
                                                         std::size_t piece = 1024 * 1024) const;
    // The spooled file, when the body is one.
    const std::optional<std::filesystem::path>& file() const { return file_; }

private:
    const std::string& memory_;
    std::optional<std::filesystem::path> file_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

struct UploadBody {
    // The file's bytes are `size` bytes of the body from `offset`.
    std::size_t offset = 0;
    std::size_t size = 0;
    std::string content_type = "application/octet-stream";
    std::string cache_control = "max-age=3600";
    std::optional<std::string> metadata_json;
};

Result<UploadBody, std::string> read_upload(const HttpRequest& request, const BodySource& body);

// The boundary parameter of a multipart Content-Type, unquoted.
std::optional<std::string> multipart_boundary(std::string_view content_type);

}  // namespace velmora::server::storage
