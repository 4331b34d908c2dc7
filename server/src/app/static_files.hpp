#pragma once
// Serves files from a folder: the client's web build (every unknown path answers its entry
// page, so client routes load) and the public site's small pages. Paths are checked to stay
// inside the folder.

#include <filesystem>
#include <string>

#include "http/exchange.hpp"

namespace velmora::server::app {

// The file under `root` that `url_path` names, if it is a regular file inside `root`.
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& root, const std::string& url_path);

HttpResponse file_response(const std::filesystem::path& file);

HttpResponse not_found_response();

}  // namespace velmora::server::app
