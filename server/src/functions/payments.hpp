#pragma once
// Payments for the marketplace, behind one interface: hosted checkout pages, sellers' connected
// accounts and their links, refunds. Without a configured provider the server plays the provider
// itself with plainly marked test pages at its own origin (see marketplace_pages.hpp).

#include <memory>
#include <optional>
#include <string>

#include "velmora/result.hpp"

namespace velmora::server::functions {

struct PaymentSettings {
    // A configured provider: all three come from settings, never from the repository, and are
    // never logged.
    std::string secret_key;      // VELMORA_PAYMENTS_SECRET_KEY
    std::string webhook_secret;  // VELMORA_PAYMENTS_WEBHOOK_SECRET
    std::string api_url;         // VELMORA_PAYMENTS_API_URL
    std::string server_url;      // this server's own origin (test pages)
    std::string return_url;      // where the app lives: buyers and sellers come back here
    std::string token_secret;    // seals the test pages' short-lived seller tokens
    int fee_percent = 15;

    bool provider_configured() const { return !secret_key.empty() && !api_url.empty(); }
    // Reads the VELMORA_PAYMENTS_* settings from the environment.
    static PaymentSettings from_environment(std::string server_url, std::string return_url, std::string token_secret);
};

struct CheckoutRequest {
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
    virtual Result<std::string, std::string> create_account(const std::string& user_id) = 0;
    // The page where the seller sets up payouts; they come back to `return_url`.
    virtual Result<std::string, std::string> onboarding_link(const std::string& user_id, const std::string& account,
                                                             const std::string& return_url) = 0;
    virtual Result<std::string, std::string> dashboard_link(const std::string& user_id, const std::string& account) = 0;
    // Whether the account can take payments; none when the provider keeps no state of its own
    // (the test pages write it directly).
    virtual Result<std::optional<bool>, std::string> charges_enabled(const std::string& account) = 0;
    virtual Result<void, std::string> refund(const std::string& payment_ref) = 0;
};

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
