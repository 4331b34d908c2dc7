#pragma once
// The outbox as a page: GET /_mail shows the messages as HTML (newest first),
// GET /_mail?format=json and GET /_mail/messages.json as a JSON array for tests.

#include <filesystem>

#include "http/exchange.hpp"

namespace velmora::server::mail {

HttpResponse handle_outbox_page(const HttpRequest& request, const std::filesystem::path& outbox_directory);

}  // namespace velmora::server::mail
