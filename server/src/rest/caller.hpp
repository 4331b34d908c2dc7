#pragma once
// Who is asking: the role and claims of the bearer token (or of the anonymous caller when the
// request carries only the publishable key). A token that fails verification is refused.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "http/exchange.hpp"
#include "rest/rest_error.hpp"
#include "velmora/result.hpp"

namespace velmora::server::rest {

struct Caller {
    std::string role = "anon";
    nlohmann::json claims = nlohmann::json{{"role", "anon"}};
};

Result<Caller, RestError> identify_caller(const HttpRequest& request, const std::string& jwt_secret,
                                          const std::string& publishable_key, std::int64_t now);

}  // namespace velmora::server::rest
