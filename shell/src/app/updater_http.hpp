#pragma once
// Blocking HTTP GET over libsoup 3 for the update task's own thread (never the GUI thread).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmora/result.hpp"

namespace velmora::app {

struct HttpResponse {
    unsigned status = 0;
    std::string status_text;  // "404 Not Found"
    std::vector<std::uint8_t> body;
};

class UpdateHttpClient {
public:
    // extra_ca_file: a CA file to trust (test builds only); the system's trust store otherwise.
    static Result<UpdateHttpClient> create(const std::optional<std::string>& extra_ca_file);

    Result<HttpResponse> get(const std::string& url, const char* accept) const;

    UpdateHttpClient(UpdateHttpClient&& other) noexcept;
    UpdateHttpClient(const UpdateHttpClient&) = delete;
    UpdateHttpClient& operator=(const UpdateHttpClient&) = delete;
    ~UpdateHttpClient();

private:
    explicit UpdateHttpClient(void* session) : session_(session) {}
    void* session_;  // SoupSession, kept opaque so callers need no libsoup headers
};

}  // namespace velmora::app
