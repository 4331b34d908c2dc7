/*
 * Builds the storage service's error answers. Each factory fixes the status and wording for one
 * cause, and error_response turns the resulting value into an HTTP response. Factories with a
 * parameter put the caller's detail into the message, while internal_error takes none, so details
 * of a server failure have to be logged where it happens.
 */
#include "storage/storage_error.hpp"

#include <nlohmann/json.hpp>

namespace velmora::server::storage {

HttpResponse error_response(const StorageError& error) {
    HttpResponse response;
    response.status = error.status;
    response.set_header("Content-Type", "application/json");
    // The status goes into the body as text, 404 becoming "404", besides being the response's own
    // status. Messages can carry text from a request, so bytes that are not valid UTF-8 are
    // replaced; the default handler would throw.
    response.body = nlohmann::json{{"statusCode", std::to_string(error.status)},
                                   {"code", error.code},
                                   {"error", error.error},
                                   {"message", error.message}}
                        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

StorageError object_not_found() { return {404, "NoSuchKey", "not_found", "Object not found"}; }
StorageError bucket_not_found() { return {404, "NoSuchBucket", "Bucket not found", "Bucket not found"}; }
StorageError invalid_key(const std::string& why) { return {400, "InvalidKey", "Invalid Input", "Invalid key: " + why}; }
StorageError invalid_request(const std::string& why) { return {400, "InvalidRequest", "Invalid Input", why}; }
StorageError invalid_token(const std::string& why) { return {400, "InvalidJWT", "Unauthorized", why}; }
// The wording is fixed, so a refused update or delete is answered with the same "new row" message.
StorageError access_denied() {
    return {403, "AccessDenied", "Unauthorized", "new row violates row-level security policy"};
}
StorageError already_exists() { return {409, "Duplicate", "Duplicate", "The resource already exists"}; }
StorageError too_large() {
    return {413, "EntityTooLarge", "Payload too large", "The object exceeded the maximum allowed size"};
}
StorageError unsupported_type(const std::string& type) {
    return {415, "InvalidMimeType", "invalid_mime_type", "mime type " + type + " is not supported"};
}
StorageError internal_error() { return {500, "InternalError", "Internal Server Error", "Internal Server Error"}; }

}  // namespace velmora::server::storage
