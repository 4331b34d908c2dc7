#include "storage/upload_body.hpp"

#include <algorithm>
#include <cctype>

namespace velmora::server::storage {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A parameter of a header value such as `form-data; name="x"; filename="y"`.
std::optional<std::string> header_parameter(std::string_view value, std::string_view name) {
    std::size_t at = value.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = trim(value.substr(at + 1));
        auto equals = rest.find('=');
        auto next = rest.find(';');
        if (equals != std::string_view::npos && (next == std::string_view::npos || equals < next) &&
            lower(trim(rest.substr(0, equals))) == name) {
            std::string_view raw = trim(rest.substr(equals + 1));
            if (raw.starts_with('"')) {
                std::string out;
                for (std::size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
                    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
                    out += raw[i];
                }
                return out;
            }
            return std::string(trim(raw.substr(0, raw.find(';'))));
        }
        auto advance = value.find(';', at + 1);
        at = advance;
    }
    return std::nullopt;
}

struct Part {
    std::optional<std::string> name;
    std::optional<std::string> content_type;
    bool is_file = false;
    std::string_view body;
};

Result<Part, std::string> read_part(std::string_view raw) {
    auto end_of_headers = raw.find("\r\n\r\n");
    if (end_of_headers == std::string_view::npos) return fail(std::string("a form part has no header end"));
    Part part;
    std::string_view headers = raw.substr(0, end_of_headers);
    part.body = raw.substr(end_of_headers + 4);
    while (!headers.empty()) {
        auto line_end = headers.find("\r\n");
        std::string_view line = headers.substr(0, line_end);
        headers = line_end == std::string_view::npos ? std::string_view() : headers.substr(line_end + 2);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string header = lower(trim(line.substr(0, colon)));
        std::string_view value = trim(line.substr(colon + 1));
        if (header == "content-disposition") {
            part.name = header_parameter(value, "name");
            part.is_file = header_parameter(value, "filename").has_value();
        } else if (header == "content-type") {
            part.content_type = std::string(value);
        }
    }
    return part;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
    if (!lower(content_type).starts_with("multipart/form-data")) return std::nullopt;
    auto boundary = header_parameter(content_type, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
    return boundary;
}

Result<UploadBody, std::string> read_upload(const HttpRequest& request) {
    UploadBody upload;
    std::string content_type(request.header("content-type").value_or(""));
    if (auto cache = request.header("cache-control")) upload.cache_control = std::string(*cache);
    if (auto metadata = request.header("x-metadata")) upload.metadata_json = std::string(*metadata);

    if (lower(content_type).starts_with("multipart/form-data")) {
        auto boundary = multipart_boundary(content_type);
        if (!boundary) return fail(std::string("the multipart body has no boundary"));
        const std::string delimiter = "--" + *boundary;
        std::string_view body = request.body;
        auto first = body.find(delimiter);
        if (first == std::string_view::npos) return fail(std::string("the multipart body holds no part"));
        bool have_file = false;
        std::size_t at = first + delimiter.size();
        while (true) {
            std::string_view rest = body.substr(at);
            if (rest.starts_with("--")) break;  // the closing delimiter
            if (!rest.starts_with("\r\n")) return fail(std::string("the multipart body is malformed"));
            auto next = body.find("\r\n" + delimiter, at + 2);
            if (next == std::string_view::npos) return fail(std::string("the multipart body is not closed"));
            auto part = read_part(body.substr(at + 2, next - at - 2));
            if (!part) return fail(part.error());
            if (part->is_file || (part->name && part->name->empty())) {
                if (have_file) return fail(std::string("the multipart body holds more than one file"));
                have_file = true;
                upload.bytes = std::string(part->body);
                if (part->content_type) upload.content_type = *part->content_type;
            } else if (part->name == "cacheControl") {
                upload.cache_control = "max-age=" + std::string(part->body);
            } else if (part->name == "metadata") {
                upload.metadata_json = std::string(part->body);
            }
            at = next + 2 + delimiter.size();
        }
        if (!have_file) return fail(std::string("the multipart body holds no file"));
        return upload;
    }
    upload.bytes = request.body;
    if (!content_type.empty()) upload.content_type = content_type;
    return upload;
}

}  // namespace velmora::server::storage
