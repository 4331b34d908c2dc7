#pragma once
// Pieces shared by the marketplace's payment pages and its webhook.

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "db/database.hpp"
#include "http/exchange.hpp"
#include "mail/messages.hpp"

namespace velmora::server::functions::pages {

inline long long now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline std::string text_or_empty(const DbValue& value) { return value.value_or(""); }

using mail::html_escape;
std::string money(long long cents);
// A page of the test payment provider, under the test mode banner.
HttpResponse html_page(unsigned status, const std::string& title, const std::string& body);
HttpResponse redirect_to(const std::string& url);
HttpResponse json_answer(unsigned status, const nlohmann::json& body);
HttpResponse not_found_page();

}  // namespace velmora::server::functions::pages
