#pragma once
// Object names and how stored objects are served. An object's name is only ever a key in the
// database: its bytes live in a file named by a random id the server chose, so no name, however
// hostile, can reach a path outside the storage folder. Names are still checked so that what is
// stored is what a user could have meant.

#include <optional>
#include <string>
#include <string_view>

#include "velmora/result.hpp"

namespace velmora::server::storage {

// A decoded object name: segments separated by '/', none empty, "." or "..", no NUL or other
// control character, no backslash, at most 1024 bytes of valid UTF-8.
Result<std::string, std::string> check_object_name(std::string_view decoded);
// Percent-decodes a path taken from the request line, then checks it.
Result<std::string, std::string> object_name_from_path(std::string_view encoded);
// Bucket ids: letters, digits, '-', '_' and '.', as the hosted service allows.
bool valid_bucket_id(std::string_view id);

// The media type without parameters, lower case ("text/html; charset=utf-8" → "text/html");
// nullopt when it is not of the form type/subtype.
std::optional<std::string> media_type(std::string_view content_type);
// Types a browser would run or render as a document (HTML, SVG, XML, JavaScript): these are
// served only as attachments.
bool is_active_type(std::string_view media_type);
// Whether `media_type` is allowed by a bucket list entry ("image/png", "image/*").
bool type_allowed(std::string_view media_type, std::string_view allowed);

// The Content-Disposition value for an attachment (RFC 6266): an ASCII fallback and the UTF-8
// name in filename*.
std::string attachment_disposition(std::string_view filename);
// The last segment of an object name.
std::string base_name(std::string_view name);

}  // namespace velmora::server::storage
