#pragma once
// The bundle scheme: serves the compiled-in client bundle to the web view from memory.

#include <webkit2/webkit2.h>

#include "lib/app_config.hpp"

namespace velmora::embed {

// Registers the scheme (config::kBundleScheme) on the context, marked secure (so the page is a
// secure context) and CORS-enabled (so the page may call the backend). HTML responses carry the
// base policy completed with the bundle's script hashes and fresh nonces for the shell's scripts.
void register_bundle_scheme(WebKitWebContext* context, const config::StaticConfig& config);

}  // namespace velmora::embed
