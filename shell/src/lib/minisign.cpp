/*
 * Checks with libsodium that release data was signed by the configured key. verify_release runs
 * the whole path: both settings are base64-decoded, split into lines and parsed into fixed-size
 * structs, then verify compares the key ids, checks the signature over the data and last the one
 * over the trusted comment. The first failure ends the check and its message is passed up. The
 * parsers test lengths before they copy bytes from fixed offsets.
 */
#include "lib/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace velmora::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text, const char* what) {
    // Base64 turns four characters into at most three bytes, so text.size() is enough room, and
    // length gives the real count afterwards. Listed white space is ignored; with no end pointer
    // passed, libsodium fails on trailing characters it could not decode.
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \r\n\t", &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return fail(std::string("invalid base64 in ") + what);
    }
    bytes.resize(length);
    return bytes;
}

std::string_view strip_carriage_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Splits text into lines, dropping a final empty line after the last newline.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into text, so the caller must keep it alive while using them. "a\r\nb\n"
    // gives "a" and "b", while "a\n\n" gives "a" and an empty line, which counts towards the exact
    // line totals the parsers require.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        lines.push_back(strip_carriage_return(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Result<PublicKey> parse_public_key_line(std::string_view base64_line) {
    auto decoded = decode_base64(base64_line, "the public key");
    if (!decoded) return fail(decoded.error());
    const auto& bytes = *decoded;
    // Two algorithm letters, 8 id bytes and 32 key bytes make 42, which puts the id at offset 2
    // and the key at offset 10. The exact test keeps both copies below inside the buffer.
    if (bytes.size() != 2 + 8 + 32) return fail(std::string("invalid public key length"));
    if (bytes[0] != 'E' || bytes[1] != 'd') {
        return fail(std::string("unsupported public key algorithm"));
    }
    PublicKey key;
    std::memcpy(key.key_id.data(), bytes.data() + 2, 8);
    std::memcpy(key.key.data(), bytes.data() + 10, 32);
    return key;
}

Result<PublicKey> parse_public_key_setting(std::string_view base64_file) {
    if (base64_file.empty()) return fail(std::string("no update public key is configured"));
    auto decoded = decode_base64(base64_file, "the public key setting");
    if (!decoded) return fail(decoded.error());
    const std::string text = as_text(*decoded);
    auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
        return fail(std::string("the public key setting is not a minisign public key file"));
    }
    return parse_public_key_line(lines[1]);
}

Result<Signature> parse_signature_file(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
        !lines[2].starts_with(kTrustedPrefix)) {
        return fail(std::string("the signature is not a minisign signature file"));
    }
    auto signature_bytes = decode_base64(lines[1], "the signature");
    if (!signature_bytes) return fail(signature_bytes.error());
    const auto& bytes = *signature_bytes;
    if (bytes.size() != 2 + 8 + 64) return fail(std::string("invalid signature length"));

    Signature signature;
    // Only the case of the second letter differs: with 'd' verify uses the data itself, with 'D'
    // it hashes the data first.
    if (bytes[0] == 'E' && bytes[1] == 'd') {
        signature.prehashed = false;
    } else if (bytes[0] == 'E' && bytes[1] == 'D') {
        signature.prehashed = true;
    } else {
        return fail(std::string("unsupported signature algorithm"));
    }
    std::memcpy(signature.key_id.data(), bytes.data() + 2, 8);
    std::memcpy(signature.signature.data(), bytes.data() + 10, 64);
    // The prefix is left out because verify rebuilds the signed message from the comment's text
    // alone. Copying the text also lets the Signature outlive the temporary string that
    // parse_signature_setting passes in.
    signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));

    auto global = decode_base64(lines[3], "the global signature");
    if (!global) return fail(global.error());
    if (global->size() != 64) return fail(std::string("invalid global signature length"));
    std::memcpy(signature.global_signature.data(), global->data(), 64);
    return signature;
}

Result<Signature> parse_signature_setting(std::string_view base64_file) {
    auto decoded = decode_base64(base64_file, "the release signature");
    if (!decoded) return fail(decoded.error());
    return parse_signature_file(as_text(*decoded));
}

Result<void> verify(const PublicKey& key, const Signature& signature,
                    std::span<const std::uint8_t> data) {
    // sodium_init may be called again on every verification: it returns 1 when already
    // initialised, and only a negative result is a failure.
    if (sodium_init() < 0) return fail(std::string("the signature library could not start"));
    // Comparing ids gives a clearer message for a wrong key; the proof itself comes from the two
    // signature checks below.
    if (signature.key_id != key.key_id) {
        return fail(
            std::string("the signature was made with a different key than the configured one"));
    }

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    const std::uint8_t* message = data.data();
    std::size_t message_length = data.size();
    if (signature.prehashed) {
        // The digest buffer has the maximum size, 64 bytes, and no key is used. The output length
        // is part of the BLAKE2b computation, so a shorter buffer would give a different digest
        // and valid signatures would fail.
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        message = digest.data();
        message_length = digest.size();
    }
    if (crypto_sign_verify_detached(signature.signature.data(), message, message_length,
                                    key.key.data()) != 0) {
        return fail(std::string("the signature does not match the downloaded file"));
    }

    // The global signature binds the trusted comment to the file signature, so a comment that
    // was edited after signing is refused too.
    std::vector<std::uint8_t> global_message(signature.signature.begin(),
                                             signature.signature.end());
    // The order is part of what was signed: the 64 signature bytes, then the comment, so a 20-byte
    // comment makes an 84-byte message.
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                    global_message.size(), key.key.data()) != 0) {
        return fail(std::string("the trusted comment's signature does not verify"));
    }
    return {};
}

Result<void> verify_release(std::string_view public_key_setting, std::string_view signature_setting,
                            std::span<const std::uint8_t> data) {
    auto key = parse_public_key_setting(public_key_setting);
    if (!key) return fail(key.error());
    auto signature = parse_signature_setting(signature_setting);
    if (!signature) return fail(signature.error());
    return verify(*key, *signature, data);
}

}  // namespace velmora::minisign
