#pragma once
// The `on-content` function: told that a new item exists ({postId}, {messageId}, …) or asked to
// translate one now ({…, translate: true}). Items are found through the registry
// app_private.content_kinds, whose `source` reads an item as the caller (so row-level security
// decides who may) and whose `store` merges new translations into the item. Nothing here knows
// any one kind.

#include <memory>

#include "db/database.hpp"
#include "functions/function_host.hpp"
#include "translate/translator.hpp"

namespace velmora::server::functions {

class ContentProcessor;

// Registers "on-content" with the host. The processor lives as long as the returned handle; it
// runs announced items' translations on one background thread with a bounded queue.
std::shared_ptr<ContentProcessor> add_on_content(FunctionHost& host, Database& database,
                                                 std::shared_ptr<translate::Translator> translator);

}  // namespace velmora::server::functions
