#include <curl/curl.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "translate/translator.hpp"

namespace velmora::server::translate {
namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

// One request; the status and body, or nullopt when the service could not be reached in time.
std::optional<std::pair<long, std::string>> http_call(const std::string& url, const std::string* json_body,
                                                      std::chrono::milliseconds timeout) {
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    std::string received;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (json_body) {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json_body->c_str());
    }
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) return std::nullopt;
    return std::make_pair(status, std::move(received));
}

class HttpTranslator final : public Translator {
public:
    explicit HttpTranslator(HttpTranslatorSettings settings) : settings_(std::move(settings)) {
        while (settings_.url.ends_with('/')) settings_.url.pop_back();
    }

    bool supports(const std::string& from, const std::string& to) const override {
        return resolve(from) && resolve(to);
    }

    std::optional<std::string> translate(const std::string& text, const std::string& from,
                                         const std::string& to) override {
        nlohmann::json request = {{"q", text},
                                  {"source", resolve(from).value_or(from)},
                                  {"target", resolve(to).value_or(to)},
                                  {"format", "text"}};
        if (!settings_.api_key.empty()) request["api_key"] = settings_.api_key;
        const std::string body = request.dump();
        auto reply = http_call(settings_.url + "/translate", &body, settings_.timeout);
        if (!reply || reply->first != 200) {
            std::cerr << "velmora-server: translation service " << (reply ? "answered " + std::to_string(reply->first) : std::string("unreachable"))
                      << " for " << from << "→" << to << "\n";
            return std::nullopt;
        }
        auto parsed = nlohmann::json::parse(reply->second, nullptr, false);
        if (!parsed.is_object() || !parsed.contains("translatedText") || !parsed["translatedText"].is_string()) {
            std::cerr << "velmora-server: translation service gave an unreadable answer\n";
            return std::nullopt;
        }
        return parsed["translatedText"].get<std::string>();
    }

private:
    // The service's code for one of ours, when it offers the language.
    std::optional<std::string> resolve(const std::string& code) const {
        const auto& known = languages();
        for (const auto& candidate : service_language_codes(code)) {
            if (known.contains(candidate)) return candidate;
        }
        return std::nullopt;
    }

    // The service's languages, asked once it answers (an unreachable service is asked again).
    const std::set<std::string>& languages() const {
        std::lock_guard lock(mutex_);
        if (!languages_known_) {
            auto reply = http_call(settings_.url + "/languages", nullptr, settings_.timeout);
            auto parsed = reply && reply->first == 200 ? nlohmann::json::parse(reply->second, nullptr, false)
                                                       : nlohmann::json();
            if (parsed.is_array()) {
                for (const auto& entry : parsed) {
                    if (entry.is_object() && entry.contains("code") && entry["code"].is_string()) {
                        languages_.insert(entry["code"].get<std::string>());
                    }
                }
                languages_known_ = true;
            } else {
                std::cerr << "velmora-server: translation service did not list its languages\n";
            }
        }
        return languages_;
    }

    HttpTranslatorSettings settings_;
    mutable std::mutex mutex_;
    mutable std::set<std::string> languages_;
    mutable bool languages_known_ = false;
};

class Chain final : public Translator {
public:
    explicit Chain(std::vector<std::unique_ptr<Translator>> translators) : translators_(std::move(translators)) {}

    bool supports(const std::string& from, const std::string& to) const override {
        for (const auto& t : translators_) {
            if (t->supports(from, to)) return true;
        }
        return false;
    }

    std::optional<std::string> translate(const std::string& text, const std::string& from,
                                         const std::string& to) override {
        for (const auto& t : translators_) {
            if (t->supports(from, to)) return t->translate(text, from, to);
        }
        return std::nullopt;
    }

private:
    std::vector<std::unique_ptr<Translator>> translators_;
};

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::chrono::milliseconds env_ms(const char* name, std::chrono::milliseconds fallback) {
    auto value = env(name);
    if (!value) return fallback;
    char* end = nullptr;
    long long ms = std::strtoll(value->c_str(), &end, 10);
    return (end && *end == '\0' && ms > 0) ? std::chrono::milliseconds(ms) : fallback;
}

}  // namespace

std::vector<std::string> service_language_codes(const std::string& code) {
    if (code == "zh") return {"zh", "zh-Hans", "zh-CN"};
    if (code == "zh-Hant") return {"zt", "zh-Hant", "zh-TW"};
    return {code};
}

std::unique_ptr<Translator> make_http_translator(HttpTranslatorSettings settings) {
    return std::make_unique<HttpTranslator>(std::move(settings));
}

std::unique_ptr<Translator> make_chain(std::vector<std::unique_ptr<Translator>> translators) {
    return std::make_unique<Chain>(std::move(translators));
}

const std::vector<std::string>& content_languages() {
    static const std::vector<std::string> kLanguages = {"en", "es", "zh", "zh-Hant", "vi", "ar", "tl",
                                                        "ko", "ru", "ht", "pt", "fr", "so", "hmn",
                                                        "uk", "ps", "fa", "sw", "ja", "hi"};
    return kLanguages;
}

std::vector<std::string> translated_languages(const Translator& translator) {
    std::vector<std::string> reached;
    for (const auto& to : content_languages()) {
        for (const auto& from : content_languages()) {
            if (from != to && translator.supports(from, to)) {
                reached.push_back(to);
                break;
            }
        }
    }
    return reached;
}

std::unique_ptr<Translator> make_configured_translator() {
    std::vector<std::unique_ptr<Translator>> translators;
    if (env("VELMORA_APERTIUM").value_or("on") != "off") {
        ApertiumSettings apertium;
        apertium.deadline = env_ms("VELMORA_APERTIUM_TIMEOUT_MS", apertium.deadline);
        if (auto modes = env("VELMORA_APERTIUM_MODES")) apertium.modes_directory = *modes;
        const auto pipelines = env_ms("VELMORA_APERTIUM_PIPELINES", std::chrono::milliseconds(apertium.pipelines)).count();
        apertium.pipelines = static_cast<std::size_t>(std::min<long long>(pipelines, 16));
        translators.push_back(make_apertium_translator(std::move(apertium)));
    }
    if (auto url = env("VELMORA_TRANSLATE_URL")) {
        translators.push_back(make_http_translator({*url, env("VELMORA_TRANSLATE_API_KEY").value_or(""),
                                                    env_ms("VELMORA_TRANSLATE_TIMEOUT_MS", std::chrono::milliseconds(5000))}));
    }
    return make_chain(std::move(translators));
}

}  // namespace velmora::server::translate
