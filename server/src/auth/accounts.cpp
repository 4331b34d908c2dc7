#include "auth/accounts.hpp"

namespace velmora::server::auth {

Result<std::string, std::string> create_confirmed_user(Database&, std::string_view, std::string_view,
                                                       const nlohmann::json&) {
    return fail(std::string("not implemented yet"));
}

}  // namespace velmora::server::auth
