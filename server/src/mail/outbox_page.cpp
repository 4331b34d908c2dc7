#include "mail/outbox_page.hpp"

namespace velmora::server::mail {

HttpResponse handle_outbox_page(const HttpRequest&, const std::filesystem::path&) {
    HttpResponse response;
    response.set_header("Content-Type", "application/json");
    response.body = "[]";
    return response;
}

}  // namespace velmora::server::mail
