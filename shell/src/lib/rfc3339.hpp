#pragma once
// Validation of RFC 3339 date-times ("2026-01-31T08:05:09Z", "2026-01-31T08:05:09.5+01:00"),
// the form of a release's publication date.

#include <string_view>

#include "velmora/result.hpp"

namespace velmora::rfc3339 {

// Succeeds when text is a complete RFC 3339 date-time with a valid calendar date, time and
// offset; the error says what is wrong.
Result<void> validate(std::string_view text);

}  // namespace velmora::rfc3339
