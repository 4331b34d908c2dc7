#pragma once
// The discovery document (GET /.well-known/velmora.json): everything a client needs to talk to
// this server, so that one desktop package serves every district. It is public and holds nothing
// secret: the publishable key is the key every page of the web client carries anyway.

#include <string>
#include <vector>

#include "http/exchange.hpp"

namespace velmora::server::app {

struct DiscoveryFacts {
    std::string public_url;         // the API's address as users reach it
    std::string hosted_client_url;  // the web build
    std::string site_url;           // the public pages
    std::string publishable_key;
    std::string version;            // this server's version
    bool assistant = false;         // the writing assistant has a model
    std::vector<std::string> translation_languages;  // languages content is translated into
    std::string payments;           // "live", "test" or "off"
};

// The document's JSON text, built once at start-up from the server's settings.
std::string discovery_document(const DiscoveryFacts& facts);

// The answer to GET or HEAD: cacheable for a few minutes, readable from any origin.
HttpResponse discovery_response(const std::string& document, const HttpRequest& request);

// "ws://…" for "http://…" and "wss://…" for "https://…", keeping host, port and path.
std::string websocket_url(const std::string& http_url);

}  // namespace velmora::server::app
