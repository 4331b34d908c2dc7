#pragma once
// The JWT signing secret: generated on first start into the data directory, readable by the
// server's user only (mode 0600), never printed.

#include <filesystem>
#include <string>

#include "velmora/result.hpp"

namespace velmora::server::app {

Result<std::string, std::string> load_or_create_secret(const std::filesystem::path& file);

}  // namespace velmora::server::app
