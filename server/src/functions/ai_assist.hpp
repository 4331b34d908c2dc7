#pragma once
// The `ai-assist` server function: a suggestion for one section of the caller's own IEP draft
// from a language model, with every name and identifying detail removed before any text leaves
// the server and put back into the answer.

#include <chrono>
#include <optional>

#include "assist/model_client.hpp"
#include "functions/function_host.hpp"

namespace velmora::server::functions {

struct AiAssistSettings {
    std::optional<assist::ModelSettings> model;  // none: the assistant answers `not_configured`
    std::size_t max_input_chars = 20000;         // notes and current text together
    std::size_t calls_per_window = 30;           // per user
    std::chrono::seconds window{3600};
    std::size_t max_concurrent = 4;              // model calls at once, below the request workers
};

void add_ai_assist(FunctionHost& host, AiAssistSettings settings);

}  // namespace velmora::server::functions
