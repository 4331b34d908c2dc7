/*
 * Builds the preflight answer without Allow-Origin, which the HTTP layer adds through
 * add_cors_headers just before writing.
 */
#include "http/cors.hpp"

namespace velmora::server {

HttpResponse cors_preflight_response() {
    HttpResponse response;
    response.status = 204;
    response.set_header("Access-Control-Allow-Headers", kCorsAllowHeaders);
    response.set_header("Access-Control-Allow-Methods", kCorsAllowMethods);
    response.set_header("Access-Control-Max-Age", "86400");
    return response;
}

// Call once per response: set_header appends rather than replaces, so a second call would
// duplicate both headers.
void add_cors_headers(HttpResponse& response) {
    response.set_header("Access-Control-Allow-Origin", "*");
    response.set_header("Access-Control-Expose-Headers", kCorsExposeHeaders);
}

}  // namespace velmora::server
