#pragma once
// The `delete-account` server function: {confirm: "DELETE"} → {ok: true}. The only way to the
// database's deletion routine, which it runs as the service role for the verified caller and
// their session, in one transaction; every refusal changes nothing. After the commit it removes
// the stored files whose objects went with the account (a seller's covers and files).

#include "functions/function_host.hpp"
#include "storage/blob_store.hpp"

namespace velmora::server::functions {

void add_delete_account(FunctionHost& host, storage::BlobStore blobs);

}  // namespace velmora::server::functions
