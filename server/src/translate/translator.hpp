#pragma once
// Machine translation of short texts (class updates, messages) behind one interface. A
// translator answers nothing (nullopt) when it cannot translate a pair or fails: callers then
// keep the original text, which is never an error for the person reading it.

#include <chrono>
#include <filesystem>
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

// English↔Spanish through Apertium's installed modes (eng-spa, spa-eng): per direction a small
// pool of long-lived pipelines built from the mode file, each stage started from an argument
// vector (no shell; the text only ever travels on the pipes) in null-flush mode, and loaded in
// the background when the translator is made. Stream-format characters are escaped and line
// breaks carried as blanks, so both come back as they were; unknown words carry no marks. A
// request that misses the deadline has its pipeline killed, and a fresh one takes its place.
struct ApertiumSettings {
    std::filesystem::path modes_directory = "/usr/share/apertium/modes";
    std::chrono::milliseconds deadline{20000};
    std::size_t pipelines = 2;     // per direction
    std::size_t max_waiting = 32;  // requests waiting for a pipeline beyond which one is refused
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

// The languages Velmora shows content in, by code.
const std::vector<std::string>& content_languages();
// Those of them that some other content language can be translated into by `translator`.
std::vector<std::string> translated_languages(const Translator& translator);

// The first translator that supports a pair does the work.
std::unique_ptr<Translator> make_chain(std::vector<std::unique_ptr<Translator>> translators);

// The translators configured by the environment: Apertium (VELMORA_APERTIUM "off" for none;
// VELMORA_APERTIUM_MODES, VELMORA_APERTIUM_TIMEOUT_MS, VELMORA_APERTIUM_PIPELINES) and, when VELMORA_TRANSLATE_URL is set, the
// HTTP service (VELMORA_TRANSLATE_API_KEY, VELMORA_TRANSLATE_TIMEOUT_MS).
std::unique_ptr<Translator> make_configured_translator();

// The stages of an Apertium mode line ("prog 'arg' | prog …") for null-flush use; nullopt for
// anything but a plain pipeline.
std::optional<std::vector<std::vector<std::string>>> apertium_stages(const std::string& mode_text);
// Text to Apertium's stream format and back.
std::string apertium_escape(const std::string& text);
std::string apertium_unescape(const std::string& stream);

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
