/*
 * Works out from a request body where the uploaded file's bytes lie and which type, cache policy
 * and metadata go with them. BodySource hides whether the body is held in memory or in a spooled
 * file; read_upload steps from delimiter to delimiter with its find and read, keeping just part
 * headers and small fields. The resulting offset and size refer to that same body, so the caller
 * needs the BodySource or its file to get at the content. The first error ends the parse and comes
 * back as a message.
 */
#include "storage/upload_body.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace velmora::server::storage {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, which bytes above 127 become where char is
    // signed, hence the unsigned char parameter.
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
    // Parameters start after the first ';', so a leading `form-data` is not taken for one. Names
    // are lower-cased before the comparison, so `name` itself must be passed in lower case.
    std::size_t at = value.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = trim(value.substr(at + 1));
        auto equals = rest.find('=');
        auto next = rest.find(';');
        // The '=' has to come before the next ';'. In `x; a; b=1` the first round sees `a; b=1`,
        // where ';' is at 1 and '=' at 4, so the bare word `a` is passed over and the next round
        // finds `b`.
        if (equals != std::string_view::npos && (next == std::string_view::npos || equals < next) &&
            lower(trim(rest.substr(0, equals))) == name) {
            std::string_view raw = trim(rest.substr(equals + 1));
            if (raw.starts_with('"')) {
                std::string out;
                for (std::size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
                    // Skipping the backslash here keeps an escaped quote from reaching the loop's
                    // end test, so `"a\"b"` yields a"b. A value with no closing quote runs to the
                    // end of the text.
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

// The most a form part's own header lines, or a field other than the file, may hold.
constexpr std::size_t kMaxPartHeader = 16 * 1024;
constexpr std::size_t kMaxField = 64 * 1024;

struct PartHeader {
    // Unset means no name parameter at all. A name that is present but empty is a separate case,
    // which read_upload treats as the file.
    std::optional<std::string> name;
    std::optional<std::string> content_type;
    bool is_file = false;
};

// Goes line by line; a line without a colon is skipped rather than refused, and when a header is
// repeated the last one wins.
PartHeader read_part_header(std::string_view headers) {
    PartHeader part;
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
    // An empty boundary would leave a bare "--" as the delimiter, which ordinary file bytes may
    // well contain.
    if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
    return boundary;
}

// memory_ refers to the request's own body string, so the request must outlive this object. A
// failed open is not reported here; readable() tells, and read_upload asks it first.
BodySource::BodySource(const HttpRequest& request) : memory_(request.body), file_(request.body_file) {
    if (!file_) {
        size_ = memory_.size();
        return;
    }
    fd_ = ::open(file_->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0) size_ = static_cast<std::size_t>(info.st_size);
}

BodySource::~BodySource() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::string, std::string> BodySource::read(std::size_t offset, std::size_t length) const {
    // Reading past the end is an empty success, not an error. read_upload relies on its own
    // comparison to notice: an empty string is neither "--" nor CRLF, so the body counts as
    // malformed.
    if (offset >= size_) return std::string();
    length = std::min(length, size_ - offset);
    if (!file_) return memory_.substr(offset, length);
    std::string out(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked, hence the loop, and it leaves the file position
        // alone, so reads do not depend on each other. Getting 0 here means the file is shorter
        // than when it was measured, which is an error rather than a tail of zero bytes.
        auto n = ::pread(fd_, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n <= 0) return fail(std::string("cannot read the uploaded body"));
        done += static_cast<std::size_t>(n);
    }
    return out;
}

Result<std::optional<std::size_t>, std::string> BodySource::find(std::string_view needle, std::size_t from,
                                                                  std::size_t piece) const {
    if (!file_) {
        auto at = std::string_view(memory_).find(needle, from);
        return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
    }
    // Pieces overlap by the needle's length less one, so a match across two pieces is found.
    piece = std::max(piece, needle.size() * 2);
    // With a needle of 4 and pieces of 8 the step is 5: the pieces cover 0-7 and 5-12, so a match
    // at 6-9, cut by the first, is whole in the second. Since a piece is at least twice the
    // needle, the step cannot reach zero.
    for (std::size_t at = from; at + needle.size() <= size_; at += piece - needle.size() + 1) {
        auto bytes = read(at, piece);
        if (!bytes) return fail(bytes.error());
        if (auto found = bytes->find(needle); found != std::string::npos) return std::optional<std::size_t>(at + found);
        if (bytes->size() < piece) break;
    }
    return std::optional<std::size_t>();
}

Result<UploadBody, std::string> read_upload(const HttpRequest& request, const BodySource& body) {
    UploadBody upload;
    if (!body.readable()) return fail(std::string("cannot read the uploaded body"));
    std::string content_type(request.header("content-type").value_or(""));
    // The request's headers are taken first so that form fields of the same meaning, read later,
    // replace them.
    if (auto cache = request.header("cache-control")) upload.cache_control = std::string(*cache);
    if (auto metadata = request.header("x-metadata")) upload.metadata_json = std::string(*metadata);

    if (!lower(content_type).starts_with("multipart/form-data")) {
        upload.size = body.size();
        if (!content_type.empty()) upload.content_type = content_type;
        return upload;
    }
    auto boundary = multipart_boundary(content_type);
    if (!boundary) return fail(std::string("the multipart body has no boundary"));
    const std::string delimiter = "--" + *boundary;
    auto first = body.find(delimiter, 0);
    if (!first) return fail(first.error());
    if (!*first) return fail(std::string("the multipart body holds no part"));
    bool have_file = false;
    std::size_t at = **first + delimiter.size();
    while (true) {
        auto after = body.read(at, 2);
        if (!after) return fail(after.error());
        if (*after == "--") break;  // the closing delimiter
        if (*after != "\r\n") return fail(std::string("the multipart body is malformed"));
        // The CRLF before a delimiter belongs to the delimiter, so part_end leaves it out of the
        // content. For boundary XY and the body `--XY\r\nA: b\r\n\r\nhi\r\n--XY--`, at is 4,
        // part_start 6, part_end 16, content_start 14 and content_size 2; at then moves to 16 + 2
        // + 4 = 22, where "--" ends the loop.
        auto next = body.find("\r\n" + delimiter, at + 2);
        if (!next) return fail(next.error());
        if (!*next) return fail(std::string("the multipart body is not closed"));
        const std::size_t part_start = at + 2, part_end = **next;
        auto head = body.read(part_start, std::min(part_end - part_start, kMaxPartHeader));
        if (!head) return fail(head.error());
        auto end_of_headers = head->find("\r\n\r\n");
        if (end_of_headers == std::string::npos) return fail(std::string("a form part has no header end"));
        auto part = read_part_header(std::string_view(*head).substr(0, end_of_headers));
        const std::size_t content_start = part_start + end_of_headers + 4;
        // Cannot wrap below zero: the header end was found in bytes read from before part_end, so
        // content_start is at most part_end.
        const std::size_t content_size = part_end - content_start;
        if (part.is_file || (part.name && part.name->empty())) {
            if (have_file) return fail(std::string("the multipart body holds more than one file"));
            have_file = true;
            upload.offset = content_start;
            upload.size = content_size;
            if (part.content_type) upload.content_type = *part.content_type;
        } else if (part.name == "cacheControl" || part.name == "metadata") {
            // Checked before the read, because a field, unlike the file, is loaded into memory
            // whole. Fields with other names are ignored.
            if (content_size > kMaxField) return fail("the form field " + *part.name + " is too long");
            auto value = body.read(content_start, content_size);
            if (!value) return fail(value.error());
            if (part.name == "cacheControl") {
                // The form carries just the seconds: "60" becomes "max-age=60".
                upload.cache_control = "max-age=" + *value;
            } else {
                upload.metadata_json = std::move(*value);
            }
        }
        at = part_end + 2 + delimiter.size();
    }
    if (!have_file) return fail(std::string("the multipart body holds no file"));
    return upload;
}

}  // namespace velmora::server::storage
