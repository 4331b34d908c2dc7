/*
 * Joins GLib's per-user base folders with names from the app's configuration; it only computes
 * paths and creates no folder, so whoever writes there must do that first.
 */
#include "lib/user_dirs.hpp"

#include <glib.h>

#include <string>

#include "lib/app_config.hpp"

namespace velmora::user_dirs {

std::filesystem::path config_dir() {
    return std::filesystem::path(g_get_user_config_dir()) / std::string(config::kIdentifier);
}

std::filesystem::path log_dir() {
    return std::filesystem::path(g_get_user_data_dir()) / std::string(config::kIdentifier) / "logs";
}

std::filesystem::path window_state_file() {
    return config_dir() / std::string(config::kWindowStateFileName);
}

std::filesystem::path log_file() {
    return log_dir() / (std::string(config::kProductName) + ".log");
}

}  // namespace velmora::user_dirs
