#pragma once
// The per-user locations of the shell's files, following the XDG base directories.

#include <filesystem>

namespace velmora::user_dirs {

// $XDG_CONFIG_HOME/com.velmora.desktop (normally ~/.config/com.velmora.desktop).
std::filesystem::path config_dir();
// $XDG_DATA_HOME/com.velmora.desktop/logs (normally ~/.local/share/com.velmora.desktop/logs).
std::filesystem::path log_dir();

std::filesystem::path window_state_file();
std::filesystem::path log_file();

}  // namespace velmora::user_dirs
