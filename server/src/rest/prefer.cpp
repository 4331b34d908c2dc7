/*
 * Splits a Prefer header at its commas, trims each item and sets the matching flags, starting from
 * the defaults.
 */
#include "rest/prefer.hpp"

#include <string>

namespace velmora::server::rest {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Items are compared exactly, case included. Of several return items the last wins; the other
// flags are only switched on, so their order does not matter.
Preferences parse_prefer(std::string_view header) {
    Preferences preferences;
    while (!header.empty()) {
        auto comma = header.find(',');
        std::string_view item = trim(header.substr(0, comma));
        // Without a further comma the header must become empty to end the loop: npos + 1 wraps to
        // 0, and substr(0) would give the same text again.
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        if (item == "return=representation") preferences.return_representation = true;
        else if (item == "return=minimal" || item == "return=headers-only") preferences.return_representation = false;
        else if (item == "count=exact" || item == "count=planned" || item == "count=estimated") preferences.count = true;
        else if (item == "resolution=merge-duplicates") preferences.merge_duplicates = true;
        else if (item == "resolution=ignore-duplicates") preferences.ignore_duplicates = true;
        else if (item == "missing=default") preferences.missing_default = true;
    }
    return preferences;
}

}  // namespace velmora::server::rest
