#pragma once
// Cross-origin rules: the client runs from the shell's own scheme and from browsers, so every
// answer allows any origin (no cookies are used; credentials travel in headers) and exposes the
// headers the client library reads.

#include "http/exchange.hpp"

namespace velmora::server {

inline constexpr const char* kCorsAllowHeaders =
    "authorization, apikey, x-client-info, content-type, accept, accept-profile, content-profile, prefer, "
    "x-upsert, x-supabase-api-version, x-retry-count, cache-control, x-metadata, content-encoding, x-region";
inline constexpr const char* kCorsAllowMethods = "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS";
inline constexpr const char* kCorsExposeHeaders = "Content-Range, X-Supabase-Api-Version, Retry-After";

// The answer to a preflight.
HttpResponse cors_preflight_response();

// Adds the headers every answer carries.
void add_cors_headers(HttpResponse& response);

}  // namespace velmora::server
