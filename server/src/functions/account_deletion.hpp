#pragma once
// The `delete-account` server function: {confirm: "DELETE"} → {ok: true}. The only way to the
// database's deletion routine, which it runs as the service role for the verified caller and
// their session, in one transaction; every refusal changes nothing.

#include "functions/function_host.hpp"

namespace velmora::server::functions {

void add_delete_account(FunctionHost& host);

}  // namespace velmora::server::functions
