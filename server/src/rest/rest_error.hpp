#pragma once
// An error of the REST service in the protocol's shape: {"code","details","hint","message"}.
// Each stage (parse, plan, execute) produces these with its own codes; the status travels along.

#include <optional>
#include <string>

namespace velmora::server::rest {

struct RestError {
    unsigned status = 400;
    std::string code;
    std::string message;
    std::optional<std::string> details;
    std::optional<std::string> hint;
};

// The error body as JSON text.
std::string error_body(const RestError& error);

inline RestError parse_error(std::string message, std::optional<std::string> details = std::nullopt) {
    return RestError{400, "PGRST100", std::move(message), std::move(details), std::nullopt};
}

}  // namespace velmora::server::rest
