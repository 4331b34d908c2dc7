/*
 * Settles which server address is used and converts the remembered choice and discovery document
 * to and from JSON text. choose stops at the first source that gives a usable address, and
 * whatever it returns has passed through normalise_address. File access is left to the caller;
 * sources that are passed over add to the caller's warnings and do not fail the call.
 */
#include "lib/server_choice.hpp"

#include "lib/server_discovery.hpp"

namespace velmora::backend {
namespace {

// The address a settings file names, or nullopt with a warning saying why not.
std::optional<std::string> named_address(const std::string& text, std::string_view file,
                                         std::vector<std::string>& warnings) {
    auto settings = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    // find is used only on an object; otherwise `server` is the end iterator, and the next test
    // leaves before it is dereferenced.
    auto server = settings.is_object() ? settings.find("server") : settings.end();
    if (settings.is_discarded() || !settings.is_object() || server == settings.end() || !server->is_string()) {
        warnings.push_back(std::string(file) + " is not of the form {\"server\": \"https://…\"}; it is ignored");
        return std::nullopt;
    }
    auto address = normalise_address(server->get<std::string>());
    if (!address) {
        warnings.push_back(std::string(file) + " names a server the app cannot use (" +
                           std::string(problem_name(address.error())) + "); it is ignored");
        return std::nullopt;
    }
    return *address;
}

}  // namespace

Choice choose(const std::optional<std::string>& system_text, const std::optional<std::string>& user_text,
              std::string_view build_default, std::vector<std::string>& warnings) {
    // Only a usable system address locks the choice. When this file is refused, the person's own
    // choice is tried and stays changeable.
    if (system_text) {
        if (auto address = named_address(*system_text, "the system's desktop settings", warnings)) {
            return {std::move(address), true};
        }
    }
    if (user_text) {
        if (auto address = named_address(*user_text, "the saved server choice", warnings)) {
            return {std::move(address), false};
        }
    }
    // An empty default means the build names no server and gives no warning.
    if (!build_default.empty()) {
        if (auto address = normalise_address(build_default)) return {*address, false};
        warnings.push_back("the build's default server cannot be used; the app asks for one");
    }
    return {};
}

std::string user_choice_text(std::string_view address) {
    return nlohmann::json{{"server", address}}.dump(2) + "\n";
}

std::string discovery_cache_text(std::string_view address, const nlohmann::json& document) {
    return nlohmann::json{{"address", address}, {"document", document}}.dump() + "\n";
}

std::optional<std::string> cached_discovery(std::string_view cache_text, std::string_view address) {
    auto cache = nlohmann::json::parse(cache_text, nullptr, /*allow_exceptions=*/false);
    if (cache.is_discarded() || !cache.is_object()) return std::nullopt;
    auto cached_address = cache.find("address");
    auto document = cache.find("document");
    if (cached_address == cache.end() || !cached_address->is_string() || *cached_address != address ||
        document == cache.end() || !document->is_object()) {
        return std::nullopt;
    }
    return document->dump();
}

}  // namespace velmora::backend
