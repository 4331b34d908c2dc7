#pragma once
// Percent-encoding and query strings, as the auth service reads and writes them.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::server::auth {

// Decodes %XX escapes and, in form encoding, '+' as a space. Nullopt for a broken escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space = true);
// Encodes everything but the unreserved characters, so the result fits in any query value.
std::string percent_encode(std::string_view text);
// The first value of `name` in a form-encoded query string.
std::optional<std::string> query_parameter(std::string_view query, std::string_view name);
// `url` with name=value added to its query string (before any fragment).
std::string append_query_parameter(std::string_view url, std::string_view name, std::string_view value);

}  // namespace velmora::server::auth
