#pragma once
// Turning a bundle-scheme request into the asset that answers it.

#include <string>
#include <string_view>
#include <vector>

#include "lib/asset_table.hpp"
#include "velmora/result.hpp"

namespace velmora::assets {

// The request path as a lookup key: percent-decoded, beginning with "/". A path that decodes
// to a ".." segment, a NUL byte or an invalid escape is refused rather than looked up: the table
// has no such names, and refusing them explicitly keeps this safe should assets ever come from
// somewhere with real directories.
Result<std::string> request_path(std::string_view raw_path);

struct Resolution {
    const Asset* asset = nullptr;  // never null when the table holds "/index.html"
    // The lines to log below the Warn threshold, one per failed lookup, in order.
    std::vector<std::string> fallback_log;
};

// Looks the path up, then path + ".html", then path + "/index.html", and finally answers with
// "/index.html": every other path is a client route that the client's router shows.
Resolution resolve(const AssetTable& table, const std::string& path);

}  // namespace velmora::assets
