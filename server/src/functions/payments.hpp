#pragma once
// Payments for the marketplace, behind one interface: hosted checkout pages, sellers' connected
// accounts and their links, refunds. In live mode a hosted provider; in test mode the server plays
// the provider itself with plainly marked test pages at its own origin; off, there is none.

#include <memory>
#include <optional>
#include <string>

#include "app/settings.hpp"
#include "velmora/result.hpp"

namespace velmora::server::functions {

struct PaymentSettings {
    app::PaymentsMode mode = app::PaymentsMode::Off;
    // The live provider: from the server's settings, never from the repository, never logged.
    std::string secret_key;
    std::string webhook_secret;
    std::string api_url;
    std::string server_url;    // this server's own origin (test pages)
    std::string return_url;    // where the app lives: buyers and sellers come back here
    std::string token_secret;  // seals the test pages' short-lived seller tokens and test ids
    int fee_percent = 15;
    // Provider calls in flight at once. Each holds a request worker while it waits, so the rest
    // of the workers stay free for everyone else however slow the provider is.
    std::size_t max_concurrent_calls = 1;
    long long webhook_tolerance_seconds = 300;
};

struct CheckoutRequest {
    // The same key gives the same session: a second click, or a retry after a crash between the
    // call and storing its answer, reaches the page the first call made.
    std::string idempotency_key;
    std::string purchase_id;
    std::string listing_id;
    std::string title;
    int amount_cents = 0;
    int fee_cents = 0;
    std::string seller_account;
    std::string success_url;
    std::string cancel_url;
};

struct CheckoutSession {
    std::string id;
    std::string url;
};

class PaymentProvider {
public:
    virtual ~PaymentProvider() = default;
    virtual Result<CheckoutSession, std::string> create_checkout(const CheckoutRequest& request) = 0;
    // One account per idempotency key, however often it is asked for.
    virtual Result<std::string, std::string> create_account(const std::string& user_id, const std::string& idempotency_key) = 0;
    // The page where the seller sets up payouts; they come back to `return_url`.
    virtual Result<std::string, std::string> onboarding_link(const std::string& user_id, const std::string& account,
                                                             const std::string& return_url) = 0;
    virtual Result<std::string, std::string> dashboard_link(const std::string& user_id, const std::string& account) = 0;
    // Whether the account can take payments; none when the provider keeps no state of its own
    // (the test pages write it directly).
    virtual Result<std::optional<bool>, std::string> charges_enabled(const std::string& account) = 0;
    virtual Result<void, std::string> refund(const std::string& payment_ref) = 0;
};

// The provider of the mode: none when payments are off.
std::unique_ptr<PaymentProvider> make_payment_provider(const PaymentSettings& settings);

// Short-lived tokens of the test pages, bound to one seller: "<user>.<expiry>.<mac>".
std::string seller_page_token(const std::string& secret, const std::string& user_id, long long expires_at);
// The seller the token names, if it is genuine and not expired at `now`.
std::optional<std::string> seller_of_page_token(const std::string& secret, const std::string& token, long long now);

// Verifies a webhook signature header "t=<unix time>,v1=<hex HMAC-SHA256 of "<t>.<raw body>">"
// (several v1 entries allowed) in constant time, within `tolerance_seconds` of `now`.
bool webhook_signature_valid(const std::string& secret, const std::string& header, const std::string& body, long long now,
                             long long tolerance_seconds = 300);

// Cents as the provider's text, and an HMAC-SHA256 in lower-case hex.
std::string hmac_sha256_hex(const std::string& key, const std::string& message);

}  // namespace velmora::server::functions
