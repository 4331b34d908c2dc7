// Storage's pure rules: which object names are accepted, how types are judged, how attachments
// are named, how upload bodies are read, and what signed links accept.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "storage/blob_store.hpp"
#include "storage/object_key.hpp"
#include "storage/signed_url.hpp"
#include "storage/upload_body.hpp"

namespace velmora::server::storage {
namespace {

TEST(StorageNames, AcceptsOrdinaryNamesAndRefusesTricks) {
    // Names are judged after a single decoding: %2e%2e becomes a parent step and is refused, just
    // like the plain form. Empty segments, a leading or trailing slash, backslashes, control bytes
    // and invalid UTF-8 are refused too, whether written directly or percent-encoded.
    const struct {
        const char* encoded;
        bool accepted;
    } cases[] = {
        {"user/report.pdf", true},
        {"user/Plan%20de%20clase%20%C3%A9t%C3%A9.pdf", true},
        {"user/a+b.pdf", true},           // '+' is a plus in a path
        {"user/%252e%252e/x", true},      // decoded once: the name holds "%2e%2e", harmless text
        {"", false},
        {"../etc/passwd", false},
        {"user/..", false},
        {"user/%2e%2e/x", false},
        {"user/%2E./x", false},
        {"./x", false},
        {"/abs/x", false},
        {"user//x", false},
        {"user/x/", false},
        {"user/nul%00byte", false},
        {"user/line%0Abreak", false},
        {"user\\x", false},
        {"user/%5Cx", false},
        {"user/bad%zz", false},
        {"user/%C3%28", false},           // not UTF-8
        {"user/%F0%9F%98", false},        // truncated sequence
    };
    for (const auto& c : cases) EXPECT_EQ(object_name_from_path(c.encoded).ok(), c.accepted) << c.encoded;
    // Every character is acceptable here, so the refusal is for the length alone.
    EXPECT_FALSE(check_object_name(std::string(1025, 'a')));
    EXPECT_TRUE(valid_bucket_id("ct-private_1.x"));
    // Bucket ids are not decoded: a%2Fb is refused for its percent sign as it stands.
    for (const char* bucket : {"", "..", "a/b", "a b", "a%2Fb"}) EXPECT_FALSE(valid_bucket_id(bucket)) << bucket;
}

TEST(StorageTypes, ActiveTypesAndBucketAllowLists) {
    // The type is lowercased and its parameters cut off, so the checks below can compare plain
    // names.
    EXPECT_EQ(media_type("Text/HTML; charset=utf-8"), "text/html");
    EXPECT_FALSE(media_type("nonsense"));
    // A line break after a valid type makes the whole value invalid; it is not trimmed to the part
    // before it.
    EXPECT_FALSE(media_type("text/html\r\nX-Injected: 1"));
    // Types a browser may run script from or treat as a document. The +xml suffix counts as well,
    // which is how SVG and Atom are caught.
    for (const char* active : {"text/html", "image/svg+xml", "application/xml", "text/xml", "application/atom+xml",
                               "text/javascript", "application/x-javascript", "application/ecmascript"}) {
        EXPECT_TRUE(is_active_type(active)) << active;
    }
    for (const char* passive : {"application/pdf", "image/png", "text/plain", "application/octet-stream"}) {
        EXPECT_FALSE(is_active_type(passive)) << passive;
    }
    EXPECT_TRUE(type_allowed("image/png", "image/*"));
    EXPECT_TRUE(type_allowed("image/png", "IMAGE/PNG"));
    // The wildcard covers everything after the slash, but the part before it must match in full; a
    // bare prefix comparison with image would let imagefoo through.
    EXPECT_FALSE(type_allowed("imagefoo/png", "image/*"));
    EXPECT_FALSE(type_allowed("application/pdf", "image/*"));
}

TEST(StorageTypes, AttachmentNamesFollowRfc6266) {
    EXPECT_EQ(attachment_disposition("plan.pdf"), "attachment; filename=\"plan.pdf\"; filename*=UTF-8''plan.pdf");
    // The name is sent twice. The plain form replaces each accented letter and inner quote by one
    // underscore, even though é takes two bytes; the extended form keeps the exact name as
    // percent-encoded UTF-8, where é is %C3%A9 and a space is %20.
    EXPECT_EQ(attachment_disposition("Résumé \"v2\".pdf"),
              "attachment; filename=\"R_sum_ _v2_.pdf\"; filename*=UTF-8''R%C3%A9sum%C3%A9%20%22v2%22.pdf");
    // Header injection through the name is impossible: control bytes never appear as such.
    auto hostile = attachment_disposition("a\r\nSet-Cookie: x");
    EXPECT_EQ(hostile.find('\r'), std::string::npos);
    EXPECT_EQ(hostile.find('\n'), std::string::npos);
    EXPECT_EQ(base_name("a/b/c.pdf"), "c.pdf");
}

// The default boundary matches the one written out in the form texts below; a test that changes
// one has to change the other.
HttpRequest form_request(const std::string& body, const std::string& boundary = "XyZ") {
    HttpRequest request;
    request.method = "POST";
    request.headers = {{"content-type", "multipart/form-data; boundary=" + boundary}};
    request.body = body;
    return request;
}

// The file's bytes as the upload names them within the body.
std::string file_bytes(const HttpRequest& request, std::string* content_type = nullptr) {
    BodySource source(request);
    auto upload = read_upload(request, source);
    // Failures are returned as text, so a comparison with the expected bytes shows the reason when
    // it fails.
    if (!upload) return "error: " + upload.error();
    if (content_type) *content_type = upload->content_type;
    // The upload gives a position and a size, not the bytes, so they are fetched from the source
    // in a second step.
    auto bytes = source.read(upload->offset, upload->size);
    return bytes ? *bytes : "error: " + bytes.error();
}

TEST(StorageUploads, ReadsTheClientsFormAndRawBodies) {
    // The file part has an empty name and is recognised among the fields all the same. Its content
    // includes the closing delimiter in the middle of a line, which must not end the part, since a
    // delimiter counts only at the start of a line.
    std::string form =
        "--XyZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\nContent-Type: application/pdf\r\n\r\n"
        "%PDF --XyZ-- inside a line is content\r\n"
        "--XyZ--\r\n";
    auto request = form_request(form);
    BodySource source(request);
    auto upload = read_upload(request, source);
    ASSERT_TRUE(upload) << upload.error();
    // The offset counts from the start of the whole body, not of the part, so it can be applied
    // directly to the original form.
    EXPECT_EQ(form.substr(upload->offset, upload->size), "%PDF --XyZ-- inside a line is content");
    EXPECT_EQ(upload->content_type, "application/pdf");
    // The form field carries bare seconds and is turned into a cache-control directive.
    EXPECT_EQ(upload->cache_control, "max-age=3600");

    // Without a multipart type the whole body is the file, and its type comes from the request's
    // own header.
    HttpRequest raw;
    raw.headers = {{"content-type", "text/plain"}, {"cache-control", "max-age=60"}};
    raw.body = "hello";
    std::string type;
    EXPECT_EQ(file_bytes(raw, &type), "hello");
    EXPECT_EQ(type, "text/plain");

    // The first has no delimiter, the second is a well-ended form without a file part, and the
    // third has a file part whose end never comes.
    for (const std::string& broken : {std::string("no delimiter at all"),
                                      std::string("--XyZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n1\r\n--XyZ--"),
                                      std::string("--XyZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"b\"\r\n\r\nunterminated")}) {
        auto broken_request = form_request(broken);
        BodySource broken_source(broken_request);
        EXPECT_FALSE(read_upload(broken_request, broken_source)) << broken;
    }
    // A multipart type without its boundary gives the reader nothing to split on, so it is refused
    // before the body matters.
    HttpRequest no_boundary;
    no_boundary.headers = {{"content-type", "multipart/form-data"}};
    BodySource empty(no_boundary);
    EXPECT_FALSE(read_upload(no_boundary, empty));
}

// A spooled body is read from its file in pieces: a delimiter that straddles two pieces is
// still found, and the file part is named by position, byte for byte.
TEST(StorageUploads, ReadsASpooledFormAcrossPieces) {
    // Long enough for the file to end beyond 64 KiB, with a false delimiter close to the end that
    // must be passed over.
    const std::string content = std::string(70000, 'a') + " --XyZ-- inside a line " + std::string(1000, 'b');
    // Here the cache field follows the file, so the reader has to carry on past the file's end to
    // find it.
    const std::string form =
        "--XyZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"blob\"\r\nContent-Type: application/pdf\r\n\r\n" +
        content + "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n60\r\n--XyZ--\r\n";
    // The process id keeps test processes that run at the same time from writing to each other's
    // file.
    auto path = std::filesystem::temp_directory_path() / ("velmora-spool-test-" + std::to_string(::getpid()));
    {
        // The inner block closes the stream, so the form is fully written before its size is
        // taken.
        std::ofstream out(path, std::ios::binary);
        out << form;
    }
    auto request = form_request("");
    // With a body file set, the source reads from it and the empty in-memory body is ignored, as
    // the size check shows.
    request.body_file = path;
    BodySource source(request);
    ASSERT_EQ(source.size(), form.size());
    // The needle is 9 bytes long, so the smallest piece is twice its length. The search starts at
    // 70000, about 1100 bytes before the match, so each piece size cuts the text at different
    // points.
    for (std::size_t piece = 18; piece < 60; ++piece) {  // every way the needle can fall across pieces
        auto found = source.find("\r\n--XyZ\r\n", 70000, piece);
        // Two questions in one: whether the file could be read, and whether the needle was found.
        // A failed read is thus not confused with an absent delimiter.
        ASSERT_TRUE(found && *found) << piece;
        EXPECT_EQ(**found, form.find("\r\n--XyZ\r\n", 70000)) << piece;
    }
    auto upload = read_upload(request, source);
    ASSERT_TRUE(upload) << upload.error();
    EXPECT_EQ(upload->cache_control, "max-age=60");
    EXPECT_EQ(upload->size, content.size());
    // Opens a second source on the same request, so the file may be removed only after this.
    EXPECT_EQ(file_bytes(request), content);
    std::filesystem::remove(path);
}

TEST(StorageLinks, TokensAreBoundToObjectSecretAndTime) {
    UrlSigner signer("server secret");
    // Signed at 1000 for 60 seconds, so the token runs out around 1060: 1059 is accepted and 1061
    // refused. The checks at 1010 fall well within that time, so they can fail only for the
    // object, the bucket, the secret or the altered token.
    auto token = signer.sign("bucket", "user/a.pdf", 1000, 60);
    EXPECT_TRUE(signer.verify(token, "bucket", "user/a.pdf", 1059));
    EXPECT_FALSE(signer.verify(token, "bucket", "user/a.pdf", 1061));   // expired
    EXPECT_FALSE(signer.verify(token, "bucket", "user/b.pdf", 1010));   // another object
    EXPECT_FALSE(signer.verify(token, "other", "user/a.pdf", 1010));
    EXPECT_FALSE(UrlSigner("other secret").verify(token, "bucket", "user/a.pdf", 1010));
    EXPECT_FALSE(signer.verify(token + "x", "bucket", "user/a.pdf", 1010));
}

TEST(StorageBlobs, KeysAreTheOnlyWayToAFile) {
    // A key is 32 lowercase hex digits. The last two refused keys have the right length and fail
    // for their capitals and for the slash, so length alone is not enough.
    EXPECT_TRUE(BlobStore::valid_key("0123456789abcdef0123456789abcdef"));
    for (const char* key : {"", "../../etc/passwd", "0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcde/"}) {
        EXPECT_FALSE(BlobStore::valid_key(key)) << key;
    }
}

}  // namespace
}  // namespace velmora::server::storage
