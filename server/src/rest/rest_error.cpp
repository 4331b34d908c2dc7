/*
 * Writes an error as compact JSON with all four keys present, a missing detail or hint as null;
 * bytes that are not valid UTF-8 are replaced, since dump would otherwise throw.
 */
#include "rest/rest_error.hpp"

#include <nlohmann/json.hpp>

namespace velmora::server::rest {

std::string error_body(const RestError& error) {
    auto optional = [](const std::optional<std::string>& value) -> nlohmann::json {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    nlohmann::json body = {{"code", error.code},
                           {"details", optional(error.details)},
                           {"hint", optional(error.hint)},
                           {"message", error.message}};
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velmora::server::rest
