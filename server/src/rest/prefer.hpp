#pragma once
// The Prefer header: several comma-separated preferences; unknown ones are ignored.

#include <string_view>

namespace velmora::server::rest {

struct Preferences {
    bool return_representation = false;
    bool count = false;  // exact, planned and estimated are all answered with an exact count
    bool merge_duplicates = false;
    bool ignore_duplicates = false;
    bool missing_default = false;
};

Preferences parse_prefer(std::string_view header);

}  // namespace velmora::server::rest
