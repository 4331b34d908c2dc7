#pragma once
// Whether uploaded bytes are a JPEG image that carries no Exif or XMP block (where cameras keep
// location and device details). Buckets that accept JPEG only hold such files.

#include <string_view>

namespace velmora::server::storage {

enum class JpegCheck { ok, not_jpeg, has_metadata };

JpegCheck check_jpeg(std::string_view bytes);

}  // namespace velmora::server::storage
