#pragma once
// Which server the app uses, in order: the district IT's file (/etc/velmora/desktop.json, which
// locks the choice), the person's own choice, then the build's default. Also the small files the
// choice and the last discovery document are kept in.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::backend {

struct Choice {
    std::optional<std::string> address;  // an origin; none: the app asks on its first screen
    bool locked = false;                 // set by IT: the app offers no change
};

// `system_text` and `user_text` are the two files' contents (nullopt when a file is absent).
// A file that is unreadable as {"server": "<address>"}, or names an address the app refuses, is
// passed over with a warning, so a mistake in one never stops the app.
Choice choose(const std::optional<std::string>& system_text, const std::optional<std::string>& user_text,
              std::string_view build_default, std::vector<std::string>& warnings);

// The person's file: {"server": "<address>"}.
std::string user_choice_text(std::string_view address);

// The discovery cache: the last document read, with the address it came from. The cached
// document is used only for the same address.
std::string discovery_cache_text(std::string_view address, const nlohmann::json& document);
std::optional<std::string> cached_discovery(std::string_view cache_text, std::string_view address);

}  // namespace velmora::backend
