/*
 * Lets storage code pass failures around as plain values and choose them by cause; error_response
 * makes the HTTP answer only at the end.
 */
#pragma once
// Storage errors in the shape the client library reads:
// {"statusCode":"404","code":"NoSuchKey","error":"not_found","message":"Object not found"}.

#include <string>

#include "http/exchange.hpp"

namespace velmora::server::storage {

struct StorageError {
    // Used twice by error_response: as the HTTP status and, in text form, as statusCode.
    unsigned status = 400;
    std::string code;
    std::string error;
    std::string message;
};

HttpResponse error_response(const StorageError& error);

StorageError object_not_found();
StorageError bucket_not_found();
StorageError invalid_key(const std::string& why);
StorageError invalid_request(const std::string& why);
StorageError invalid_token(const std::string& why);
StorageError access_denied();
StorageError already_exists();
StorageError too_large();
StorageError unsupported_type(const std::string& type);
StorageError internal_error();

}  // namespace velmora::server::storage
