/*
 * Finds bundle files by path with a binary search and unpacks them.
 */
#include "lib/asset_table.hpp"

#include <algorithm>

#include "lib/brotli_codec.hpp"

namespace velmora::assets {

const Asset* AssetTable::find(std::string_view path) const {
    auto it = std::lower_bound(assets_.begin(), assets_.end(), path,
                               [](const Asset& a, std::string_view p) { return a.path < p; });
    // lower_bound stops at the first path not below the wanted one, so a missing path lands on its
    // successor or the end.
    if (it == assets_.end() || it->path != path) return nullptr;
    return &*it;
}

Result<std::vector<std::uint8_t>> decompress(const Asset& asset) {
    return brotli::decompress(asset.compressed, asset.size);
}

}  // namespace velmora::assets
