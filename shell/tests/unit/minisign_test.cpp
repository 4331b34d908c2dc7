/*
 * Tests the check of a release file against a minisign signature, using keys and signature files
 * built here with libsodium. TestKey produces the public key setting and the signature text; both
 * are base64 encoded as a whole before verify_release sees them, on top of the base64 lines
 * inside. verify_release then gets the setting, the signature and the bytes of the file. The
 * refusal cases change one input at a time and compare the exact error, which also pins down the
 * order of the checks.
 */
#include "lib/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <vector>

namespace velmora::minisign {
namespace {

std::string base64(const std::uint8_t* bytes, std::size_t length) {
    // The encoded length from libsodium includes the terminating NUL, which sodium_bin2base64
    // writes, so the buffer needs that extra byte until the resize below.
    std::string text(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}
std::string base64(const std::string& text) {
    return base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A signing key made the way minisign makes one, so the tests check the real file formats.
struct TestKey {
    std::uint8_t id[8];
    std::uint8_t public_key[crypto_sign_PUBLICKEYBYTES];
    std::uint8_t secret_key[crypto_sign_SECRETKEYBYTES];

    TestKey() {
        // sodium_init returns 1 if the library is already set up, as happens with a second
        // TestKey; just a negative value is a failure. EXPECT is used because ASSERT cannot return
        // from a constructor.
        EXPECT_GE(sodium_init(), 0);
        randombytes_buf(id, sizeof id);
        crypto_sign_keypair(public_key, secret_key);
    }

    std::string public_key_setting() const {
        // Two algorithm letters, 8 bytes of key id and 32 bytes of key make 42 bytes, or 56 base64
        // characters.
        std::vector<std::uint8_t> line = {'E', 'd'};
        line.insert(line.end(), id, id + 8);
        line.insert(line.end(), public_key, public_key + sizeof public_key);
        return base64("untrusted comment: minisign public key 1\n" +
                      base64(line.data(), line.size()) + "\n");
    }

    std::string signature_file(const std::string& data, bool prehashed,
                               const std::string& trusted_comment = "timestamp:1765800000") const {
        // Declared outside the `if` because `message` may point into it when the signature is made
        // further down.
        std::uint8_t digest[crypto_generichash_BYTES_MAX];
        const auto* message = reinterpret_cast<const std::uint8_t*>(data.data());
        std::size_t message_length = data.size();
        if (prehashed) {
            crypto_generichash(digest, sizeof digest, message, message_length, nullptr, 0);
            message = digest;
            message_length = sizeof digest;
        }
        std::uint8_t signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, message, message_length, secret_key);

        // The second letter tells the verifier which form was signed: `D` for the BLAKE2b digest
        // of the data, `d` for the data itself.
        std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
        line.insert(line.end(), id, id + 8);
        line.insert(line.end(), signature, signature + sizeof signature);

        // The global signature covers the 64 signature bytes followed by the trusted comment,
        // which ties the comment to this one signature.
        std::vector<std::uint8_t> global_message(signature, signature + sizeof signature);
        global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
        std::uint8_t global[crypto_sign_BYTES];
        crypto_sign_detached(global, nullptr, global_message.data(), global_message.size(),
                             secret_key);

        return "untrusted comment: signature from minisign secret key\n" +
               base64(line.data(), line.size()) + "\ntrusted comment: " + trusted_comment + "\n" +
               base64(global, sizeof global) + "\n";
    }
};

// The span does not own the bytes, so the string must outlive it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::string kRelease = "#!/bin/sh\necho velmora 0.2.0\n";

TEST(Minisign, TheKeySettingIsThe152CharacterBase64OfTheKeyFile) {
    TestKey key;
    // The same length as minisign's own files (comment naming a 16-digit key id).
    std::vector<std::uint8_t> line = {'E', 'd'};
    line.insert(line.end(), key.id, key.id + 8);
    line.insert(line.end(), key.public_key, key.public_key + 32);
    const std::string setting = base64("untrusted comment: minisign public key 0123456789ABCDEF\n" +
                                       base64(line.data(), line.size()) + "\n");
    EXPECT_EQ(setting.size(), 152u);
    auto parsed = parse_public_key_setting(setting);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_TRUE(std::equal(parsed->key.begin(), parsed->key.end(), key.public_key));
}

TEST(Minisign, AcceptsGoodPrehashedAndLegacySignatures) {
    TestKey key;
    for (bool prehashed : {true, false}) {
        auto verified =
            verify_release(key.public_key_setting(),
                           base64(key.signature_file(kRelease, prehashed)), bytes_of(kRelease));
        EXPECT_TRUE(verified.ok()) << (prehashed ? "prehashed: " : "legacy: ") << verified.error();
    }
}

TEST(Minisign, RefusesEveryMismatch) {
    TestKey key;
    TestKey other;
    const std::string good = key.signature_file(kRelease, true);

    // A trusted comment edited after signing keeps a valid file signature but breaks the global
    // one.
    std::string forged = good;
    // Both texts are 20 characters long, so the rest of the file, including the old global
    // signature, stays in place.
    forged.replace(forged.find("timestamp:1765800000"), 20, "timestamp:1999999999");

    // A key with the same Ed25519 key but another id must not match either.
    TestKey same_key_other_id = key;
    same_key_other_id.id[0] ^= 0xFF;

    struct Case {
        const char* name;
        std::string key_setting;
        std::string signature;
        std::string data;
        const char* error;
    };
    // `signed by another key` differs in both id and key, yet the id error is expected, so the id
    // is compared before the signature. `hello` is valid base64 with the wrong content, while
    // `***` already fails to decode.
    const Case cases[] = {
        {"tampered file", key.public_key_setting(), base64(good), kRelease + "rm -rf ~\n",
         "the signature does not match the downloaded file"},
        {"legacy, tampered file", key.public_key_setting(),
         base64(key.signature_file(kRelease, false)), "x" + kRelease,
         "the signature does not match the downloaded file"},
        {"wrong key id", same_key_other_id.public_key_setting(), base64(good), kRelease,
         "the signature was made with a different key than the configured one"},
        {"signed by another key", other.public_key_setting(), base64(good), kRelease,
         "the signature was made with a different key than the configured one"},
        {"forged trusted comment", key.public_key_setting(), base64(forged), kRelease,
         "the trusted comment's signature does not verify"},
        {"not a signature", key.public_key_setting(), base64("hello"), kRelease,
         "the signature is not a minisign signature file"},
        {"not base64", key.public_key_setting(), "***", kRelease,
         "invalid base64 in the release signature"},
        {"no key configured", "", base64(good), kRelease, "no update public key is configured"},
    };
    for (const auto& c : cases) {
        auto verified = verify_release(c.key_setting, c.signature, bytes_of(c.data));
        ASSERT_FALSE(verified.ok()) << c.name;
        EXPECT_EQ(verified.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace velmora::minisign
