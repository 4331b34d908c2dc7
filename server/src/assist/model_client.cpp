/*
 * Posts one system and one user message to a chat endpoint and returns the reply text or a short
 * reason for failure. complete_chat builds the JSON and headers, lets libcurl feed the reply to
 * collect, and passes a finished 200 reply to parse_chat_answer. It does not call check_base_url,
 * so the base URL has to be checked before a request is made.
 */
#include "assist/model_client.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

namespace velmora::server::assist {
namespace {

struct Answer {
    std::string body;
    std::size_t limit = 0;
    bool too_big = false;
};

// Called by libcurl for each piece of the reply. Returning fewer bytes than were offered aborts
// the transfer, and too_big records why. A body of exactly limit bytes still passes.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* answer = static_cast<Answer*>(user);
    std::size_t bytes = size * count;
    if (answer->body.size() + bytes > answer->limit) {
        answer->too_big = true;
        return 0;  // stops the transfer
    }
    answer->body.append(data, bytes);
    return bytes;
}

// Global set-up must not run in two threads at once, so the first caller does it and the others
// wait for it.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string host_of(const std::string& url, std::size_t scheme_end) {
    auto rest = url.substr(scheme_end);
    auto end = rest.find_first_of("/?#");
    auto authority = rest.substr(0, end);
    if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

}  // namespace

Result<void, std::string> check_base_url(const std::string& url) {
    if (url.starts_with("https://") && url.size() > 8) return {};
    if (url.starts_with("http://")) {
        auto host = host_of(url, 7);
        if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return {};
        return fail("the assistant's base URL must use https unless it is on this machine");
    }
    return fail("the assistant's base URL must start with https://");
}

std::optional<std::string> parse_chat_answer(const std::string& body) {
    // With exceptions off, bad JSON comes back as a discarded value. The checks below go one level
    // at a time, because indexing or searching a value of the wrong type is not allowed.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto choices = json.find("choices");
    if (choices == json.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object()) return std::nullopt;
    auto message = (*choices)[0].find("message");
    if (message == (*choices)[0].end() || !message->is_object()) return std::nullopt;
    auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return std::nullopt;
    return content->get<std::string>();
}

Result<std::string, std::string> complete_chat(const ModelSettings& settings, const std::string& system,
                                               const std::string& user) {
    init_curl_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail(std::string("no HTTP client"));
    nlohmann::json request = {
        {"model", settings.model},
        {"temperature", 0.3},
        {"messages", nlohmann::json::array({{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}})},
    };
    // Invalid UTF-8 in the messages becomes the replacement character; the default handler would
    // throw.
    std::string payload = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string url = settings.base_url;
    while (url.ends_with('/')) url.pop_back();
    url += "/chat/completions";

    curl_slist* raw_headers = nullptr;
    raw_headers = curl_slist_append(raw_headers, "Content-Type: application/json");
    if (!settings.api_key.empty()) raw_headers = curl_slist_append(raw_headers, ("Authorization: Bearer " + settings.api_key).c_str());
    // The list is owned from here on and has to outlive the transfer, since libcurl keeps only the
    // pointer.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(raw_headers, curl_slist_free_all);

    Answer answer;
    answer.limit = settings.max_answer_bytes;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // libcurl does not copy the payload, so the string must stay unchanged until the transfer
    // ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    // A redirect is not followed, so it ends below as a reason such as "status 302".
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
    // Connecting gets at most 10 seconds of the total: a 30000 ms timeout gives 10000 here, a 5000
    // ms one gives 5000.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<long long>(settings.timeout.count(), 10000)));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);

    CURLcode code = curl_easy_perform(c);
    // Tested first, because the abort in collect also makes code an error and would otherwise be
    // reported as a transport failure.
    if (answer.too_big) return fail(std::string("answer too large"));
    if (code == CURLE_OPERATION_TIMEDOUT) return fail(std::string("timeout"));
    if (code != CURLE_OK) return fail(std::string("transport: ") + curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return fail("status " + std::to_string(status));
    auto text = parse_chat_answer(answer.body);
    if (!text) return fail(std::string("unreadable answer"));
    return *text;
}

}  // namespace velmora::server::assist
