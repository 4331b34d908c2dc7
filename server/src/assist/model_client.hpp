#pragma once
// One request to an OpenAI-compatible chat-completions endpoint, over libcurl: bounded in time,
// no redirects, the answer's size capped. The key travels only in the Authorization header and
// is never part of an error text.

#include <chrono>
#include <optional>
#include <string>

#include "velmora/result.hpp"

namespace velmora::server::assist {

struct ModelSettings {
    std::string base_url;  // e.g. https://api.example.com/v1 ("/chat/completions" is added)
    std::string model;
    std::string api_key;   // may be empty for local endpoints
    std::chrono::milliseconds timeout{30000};
    std::size_t max_answer_bytes = 256 * 1024;
};

// Whether a base URL may be used: https anywhere, plain http only to this machine.
Result<void, std::string> check_base_url(const std::string& url);

// Sends the system and user messages; the reply's first choice's text, or a short reason
// ("timeout", "status 500", "unreadable answer", …) that names nothing of the request.
Result<std::string, std::string> complete_chat(const ModelSettings& settings, const std::string& system,
                                               const std::string& user);

// The first choice's message text of a chat-completions answer, if it has one.
std::optional<std::string> parse_chat_answer(const std::string& body);

}  // namespace velmora::server::assist
