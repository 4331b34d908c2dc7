/*
 * Talks to the payment provider and makes and checks the keyed hashes that payments rely on.
 * make_payment_provider picks one of two implementations of the same interface: one answers
 * locally with links to this server's test pages, the other sends each operation through a single
 * HTTP helper that returns parsed JSON or an error text. Expected failures travel as Result
 * values, so callers test the result before using it. The hash function at the end serves the test
 * ids, the seller page tokens and the webhook signatures; tokens and webhook signatures are
 * checked by recomputing the hash and comparing in constant time.
 */
#include "functions/payments.hpp"

#include <curl/curl.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "auth/secrets.hpp"

namespace velmora::server::functions {
namespace {

// The local stand-in: sessions and accounts are random names, and the links lead to the test
// pages this server serves itself.
class TestProvider final : public PaymentProvider {
public:
    explicit TestProvider(PaymentSettings settings) : settings_(std::move(settings)) {}

    // Ids follow from the idempotency key, as a hosted provider's answers do.
    Result<CheckoutSession, std::string> create_checkout(const CheckoutRequest& request) override {
        // The same key and secret give the same id, so a repeated request lands on the same test
        // page without anything being stored. The "test-id:" prefix keeps these hashes apart from
        // the seller tokens, which use the same secret under another prefix. Of the 64 hex
        // characters, 32 are kept.
        auto id = "test_cs_" + hmac_sha256_hex("test-id:" + settings_.token_secret, request.idempotency_key).substr(0, 32);
        return CheckoutSession{id, settings_.server_url + "/_payments/test/checkout/" + id};
    }
    Result<std::string, std::string> create_account(const std::string&, const std::string& idempotency_key) override {
        return "test_acct_" + hmac_sha256_hex("test-id:" + settings_.token_secret, idempotency_key).substr(0, 20);
    }
    Result<std::string, std::string> onboarding_link(const std::string& user_id, const std::string&,
                                                     const std::string&) override {
        return settings_.server_url + "/_payments/test/onboard?token=" + token_for(user_id);
    }
    Result<std::string, std::string> dashboard_link(const std::string& user_id, const std::string&) override {
        return settings_.server_url + "/_payments/test/earnings?token=" + token_for(user_id);
    }
    // An empty optional is different from false: it tells the caller that this provider has no
    // answer, not that the account is unable to take payments.
    Result<std::optional<bool>, std::string> charges_enabled(const std::string&) override {
        return std::optional<bool>{};
    }
    // No money moves in test mode, so a refund succeeds at once.
    Result<void, std::string> refund(const std::string&) override { return {}; }

private:
    // Each link gets a fresh token good for 600 seconds. Made at time 1000 it carries 1600, and
    // seller_of_page_token accepts it up to and including 1600.
    std::string token_for(const std::string& user_id) const {
        auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        return seller_page_token(settings_.token_secret, user_id, now + 600);
    }
    PaymentSettings settings_;
};

// These deleters let every early return in the HTTP helper release its curl objects.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl calls this once per received chunk, possibly many times for one answer, so it appends.
// The chunk has no terminating zero, hence the explicit length. Returning any other number than
// the bytes offered would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Percent-encodes one name or value, so "a b&c" becomes "a%20b%26c" and cannot break the form
// apart. The buffer belongs to libcurl and must be released with curl_free, not delete.
std::string form_escape(const std::string& value) {
    std::unique_ptr<char, decltype(&curl_free)> escaped(curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size())),
                                                       &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

using Form = std::vector<std::pair<std::string, std::string>>;

// A hosted provider with the usual REST shape: form-encoded requests with the secret key as the
// bearer, JSON answers, errors as {"error": {"message": …}}.
class HostedProvider final : public PaymentProvider {
public:
    explicit HostedProvider(PaymentSettings settings) : settings_(std::move(settings)) {}

    // Sells one item at a price fixed here, so no product has to exist at the provider beforehand.
    // The seller's account is the destination of the payment and the fee stays with the platform:
    // for 2000 cents and a fee of 300, the seller's part of the price is 1700. With a quantity of
    // 1 the subtotal equals amount_cents, which is the figure the webhook hands over for
    // comparison with the listing.
    Result<CheckoutSession, std::string> create_checkout(const CheckoutRequest& r) override {
        auto answer = call("/v1/checkout/sessions",
                           {{"mode", "payment"},
                            {"success_url", r.success_url},
                            {"cancel_url", r.cancel_url},
                            {"client_reference_id", r.purchase_id},
                            {"metadata[purchase_id]", r.purchase_id},
                            {"metadata[listing_id]", r.listing_id},
                            {"line_items[0][quantity]", "1"},
                            {"line_items[0][price_data][currency]", "usd"},
                            {"line_items[0][price_data][unit_amount]", std::to_string(r.amount_cents)},
                            {"line_items[0][price_data][product_data][name]", r.title},
                            {"payment_intent_data[application_fee_amount]", std::to_string(r.fee_cents)},
                            {"payment_intent_data[transfer_data][destination]", r.seller_account},
                            {"automatic_tax[enabled]", "true"}},
                           "POST", r.idempotency_key);
        if (!answer) return fail(answer.error());
        // A successful status does not prove the expected fields are there. The helper guarantees
        // an object, and looking up a missing key in this non-const value yields null, which fails
        // the string test.
        if (!(*answer)["id"].is_string() || !(*answer)["url"].is_string()) return fail(std::string("no checkout session in the answer"));
        return CheckoutSession{(*answer)["id"].get<std::string>(), (*answer)["url"].get<std::string>()};
    }
    // The account asks for both card payments and transfers, since checkouts name it as the
    // destination of their money.
    Result<std::string, std::string> create_account(const std::string& user_id, const std::string& idempotency_key) override {
        auto answer = call("/v1/accounts", {{"type", "express"}, {"metadata[user_id]", user_id},
                                            {"capabilities[card_payments][requested]", "true"},
                                            {"capabilities[transfers][requested]", "true"}},
                           "POST", idempotency_key);
        if (!answer) return fail(answer.error());
        if (!(*answer)["id"].is_string()) return fail(std::string("no account in the answer"));
        return (*answer)["id"].get<std::string>();
    }
    Result<std::string, std::string> onboarding_link(const std::string&, const std::string& account,
                                                     const std::string& return_url) override {
        // The provider sends the seller to refresh_url when a link has expired or was already
        // used, so the same page must cope with both a finished and an unfinished setup. No
        // idempotency key is sent, because each visit needs a new link.
        auto answer = call("/v1/account_links", {{"account", account}, {"type", "account_onboarding"},
                                                 {"return_url", return_url}, {"refresh_url", return_url}});
        return url_of(answer);
    }
    Result<std::string, std::string> dashboard_link(const std::string&, const std::string& account) override {
        // The account id becomes part of the path and is escaped for that reason. The empty form
        // still goes out as a POST, the helper's default method.
        return url_of(call("/v1/accounts/" + form_escape(account) + "/login_links", {}));
    }
    Result<std::optional<bool>, std::string> charges_enabled(const std::string& account) override {
        auto answer = call("/v1/accounts/" + form_escape(account), {}, "GET");
        if (!answer) return fail(answer.error());
        // Unlike the test provider, this one always returns a value on success; an answer without
        // the field counts as not enabled.
        return std::optional<bool>((*answer).value("charges_enabled", false));
    }
    // Takes the money back from the seller and returns the platform's fee too, so the platform
    // does not bear the seller's share. The key is derived from the payment, so asking twice for
    // the same payment repeats the first answer and does not refund again.
    Result<void, std::string> refund(const std::string& payment_ref) override {
        auto answer = call("/v1/refunds", {{"payment_intent", payment_ref}, {"reverse_transfer", "true"},
                                           {"refund_application_fee", "true"}},
                           "POST", "refund-" + payment_ref);
        if (!answer) return fail(answer.error());
        return {};
    }

private:
    static Result<std::string, std::string> url_of(const Result<nlohmann::json, std::string>& answer) {
        if (!answer) return fail(answer.error());
        if (!(*answer)["url"].is_string()) return fail(std::string("no link in the answer"));
        return (*answer)["url"].get<std::string>();
    }

    // Makes one blocking request and returns the JSON object of a 2xx answer; everything else
    // becomes an error text. Each call has its own curl handle, so concurrent requests share no
    // connection state here.
    Result<nlohmann::json, std::string> call(const std::string& path, const Form& form, const std::string& method = "POST",
                                             const std::string& idempotency_key = "") {
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) return fail(std::string("no HTTP client"));
        std::string body;
        // Joins the pairs as name=value with '&' between them. Names are escaped as well, because
        // keys such as "metadata[user_id]" contain brackets.
        for (const auto& [name, value] : form) {
            if (!body.empty()) body += '&';
            body += form_escape(name) + "=" + form_escape(value);
        }
        const std::string url = settings_.api_url + path;
        const std::string authorization = "Authorization: Bearer " + settings_.secret_key;
        std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, authorization.c_str()));
        // Appending to a list that is not empty returns the same head pointer. Ownership is
        // therefore released first; otherwise reset would free the list it had just been given.
        headers.reset(curl_slist_append(headers.release(), "Content-Type: application/x-www-form-urlencoded"));
        if (!idempotency_key.empty()) {
            const std::string idempotency = "Idempotency-Key: " + idempotency_key;
            headers.reset(curl_slist_append(headers.release(), idempotency.c_str()));
        }
        std::string answer;
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
        // A handle without these options performs a GET, and the form is then not sent at all.
        // libcurl keeps only a pointer to the body, so the string must stay alive and unchanged
        // until the transfer ends; the same holds for the header list.
        if (method == "POST") {
            curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
        // Connecting may take 10 seconds and the whole exchange 30, connecting included. This
        // bounds how long a slow provider can hold the calling worker.
        curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
        // Keeps libcurl from using signals for timeouts, which would be unsafe in a process with
        // several threads.
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
        // CURLE_OK only means that an HTTP answer arrived. Refusals such as 402 also pass this
        // point and are sorted out by status below.
        if (auto code = curl_easy_perform(curl.get()); code != CURLE_OK) {
            return fail(std::string("the payment provider could not be reached: ") + curl_easy_strerror(code));
        }
        long status = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
        auto parsed = nlohmann::json::parse(answer, nullptr, false);
        // Comes before the status check so that an answer that is not a JSON object, such as an
        // HTML error page from a gateway, is reported with its status code whatever that code is.
        if (parsed.is_discarded() || !parsed.is_object()) return fail("the payment provider answered " + std::to_string(status));
        if (status < 200 || status >= 300) {
            std::string message = "the payment provider refused (" + std::to_string(status) + ")";
            // Adds the provider's own explanation when there is one: a 402 with the message
            // "declined" gives "the payment provider refused (402): declined".
            if (parsed.contains("error") && parsed["error"].is_object() && parsed["error"].value("message", "") != "") {
                message += ": " + parsed["error"]["message"].get<std::string>();
            }
            return fail(message);
        }
        return parsed;
    }

    PaymentSettings settings_;
};

}  // namespace

// A null pointer stands for payments being off, so callers must check it before use. Each provider
// keeps its own copy of the settings, and later changes to the caller's object do not reach it.
std::unique_ptr<PaymentProvider> make_payment_provider(const PaymentSettings& settings) {
    switch (settings.mode) {
        case app::PaymentsMode::Live: return std::make_unique<HostedProvider>(settings);
        case app::PaymentsMode::Test: return std::make_unique<TestProvider>(settings);
        case app::PaymentsMode::Off: return nullptr;
    }
    return nullptr;
}

std::string hmac_sha256_hex(const std::string& key, const std::string& message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Writes the high half of each byte before the low half, so 0xa7 becomes "a7". A SHA-256
    // digest of 32 bytes gives 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

// For user "u1" and expiry 1600 the hash covers "u1.1600", so neither part can be changed without
// invalidating the token. The format depends on user ids that contain no dot.
std::string seller_page_token(const std::string& secret, const std::string& user_id, long long expires_at) {
    const std::string payload = user_id + "." + std::to_string(expires_at);
    return payload + "." + hmac_sha256_hex("seller-page:" + secret, payload);
}

std::optional<std::string> seller_of_page_token(const std::string& secret, const std::string& token, long long now) {
    // The hash is hex and has no dot, so the last dot is where it begins, whatever the payload
    // holds.
    auto last = token.rfind('.');
    if (last == std::string::npos) return std::nullopt;
    const std::string payload = token.substr(0, last);
    // The hash is checked before anything in the payload is interpreted, so the parsing below only
    // sees text this server sealed.
    if (!auth::constant_time_equals(token.substr(last + 1), hmac_sha256_hex("seller-page:" + secret, payload))) return std::nullopt;
    auto dot = payload.find('.');
    if (dot == std::string::npos) return std::nullopt;
    char* end = nullptr;
    long long expires = std::strtoll(payload.c_str() + dot + 1, &end, 10);
    // The expiry must be a number right to its end. A user id with a dot, as in "a.b.1600", would
    // leave "b.1600" here and be refused rather than cut down to "a".
    if (*end != '\0' || expires < now) return std::nullopt;
    return payload.substr(0, dot);
}

bool webhook_signature_valid(const std::string& secret, const std::string& header, const std::string& body, long long now,
                             long long tolerance_seconds) {
    // With an empty secret anyone could compute a matching hash, so an unconfigured secret refuses
    // every delivery.
    if (secret.empty()) return false;
    std::string timestamp;
    std::vector<std::string> signatures;
    std::size_t start = 0;
    // Walks the comma-separated parts, dropping leading spaces: "t=100, v1=ab,v1=cd" yields the
    // timestamp "100" and two signatures. Parts with other prefixes are skipped. The <= lets a
    // trailing comma end in one last empty part.
    while (start <= header.size()) {
        auto comma = header.find(',', start);
        auto part = header.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        if (part.starts_with("t=")) timestamp = part.substr(2);
        if (part.starts_with("v1=")) signatures.push_back(part.substr(3));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (timestamp.empty() || signatures.empty()) return false;
    char* end = nullptr;
    long long at = std::strtoll(timestamp.c_str(), &end, 10);
    if (*end != '\0' || at <= 0) return false;
    // The window is open on both sides: at time 1000 with a tolerance of 300, timestamps from 700
    // to 1300 pass. A number too large for the type is clamped to its maximum by strtoll and fails
    // here.
    if (at < now - tolerance_seconds || at > now + tolerance_seconds) return false;
    // Uses the timestamp exactly as it was sent and the untouched body. Formatting the number
    // again or serializing parsed JSON could change bytes and break a genuine signature.
    const auto expected = hmac_sha256_hex(secret, timestamp + "." + body);
    bool any = false;
    // One match is enough, since a sender may sign with an old and a new secret while changing
    // them. The |= does not short-circuit, so each signature is compared even after a match.
    for (const auto& signature : signatures) any |= auth::constant_time_equals(signature, expected);
    return any;
}

}  // namespace velmora::server::functions
