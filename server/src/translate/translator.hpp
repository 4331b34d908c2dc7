#pragma once
// Machine translation of short texts (class updates, messages) behind one interface. A
// translator answers nothing (nullopt) when it cannot translate a pair or fails: callers then
// keep the original text, which is never an error for the person reading it.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::server::translate {

class Translator {
public:
    virtual ~Translator() = default;
    virtual bool supports(const std::string& from, const std::string& to) const = 0;
    // The text in language `to`, or nullopt when it could not be translated.
    virtual std::optional<std::string> translate(const std::string& text, const std::string& from,
                                                 const std::string& to) = 0;
};

// English↔Spanish through the `apertium` command: one process per text, started with an
// argument vector (no shell), the text on its standard input, killed at the deadline. The
// plain-text format keeps line breaks and the stream's special characters; `-u` leaves out the
// marks on unknown words.
struct ApertiumSettings {
    std::string command = "apertium";
    std::chrono::milliseconds deadline{20000};
};
std::unique_ptr<Translator> make_apertium_translator(ApertiumSettings settings);

// A LibreTranslate-compatible service: POST {url}/translate with q, source, target, format and
// api_key. The key is never logged. Its /languages list decides which pairs it covers.
struct HttpTranslatorSettings {
    std::string url;
    std::string api_key;
    std::chrono::milliseconds timeout{5000};
};
std::unique_ptr<Translator> make_http_translator(HttpTranslatorSettings settings);

// The first translator that supports a pair does the work.
std::unique_ptr<Translator> make_chain(std::vector<std::unique_ptr<Translator>> translators);

// The translators configured by the environment: Apertium (VELMORA_APERTIUM, the command,
// "off" for none; VELMORA_APERTIUM_TIMEOUT_MS) and, when VELMORA_TRANSLATE_URL is set, the
// HTTP service (VELMORA_TRANSLATE_API_KEY, VELMORA_TRANSLATE_TIMEOUT_MS).
std::unique_ptr<Translator> make_configured_translator();

// What a program run with a deadline produced.
struct PipeOutcome {
    bool finished = false;  // exited with status 0 before the deadline
    std::string output;     // its standard output
};
// Runs argv (never through a shell) with `input` on its standard input; kills it at the deadline.
PipeOutcome run_with_deadline(const std::vector<std::string>& argv, const std::string& input,
                              std::chrono::milliseconds deadline);

// The codes a LibreTranslate service may use for one of ours, in order of preference (both
// Chinese forms have several spellings across versions).
std::vector<std::string> service_language_codes(const std::string& code);

}  // namespace velmora::server::translate
