#pragma once
// The `marketplace` server function (status, checkout, onboard, refresh-seller, dashboard) and
// the payment pages under /_payments: the live provider's signed webhook, or, in test mode only,
// the local test checkout, payout setup and earnings pages. With payments off neither exists.
//
// Only the server grants a purchase: after a verified completion from the provider, or the test
// page's Pay, both through app_private.market_grant at the amount fixed when the checkout was
// opened. The addresses buyers return to grant nothing. No provider call is made inside a
// database transaction: a slow provider holds a request worker (at most max_concurrent_calls of
// them), never a pooled connection or a row lock.

#include <atomic>
#include <memory>

#include "functions/function_host.hpp"
#include "functions/payments.hpp"

namespace velmora::server::functions {

class Marketplace {
public:
    Marketplace(Database& database, PaymentSettings settings);
    Marketplace(Database& database, PaymentSettings settings, std::unique_ptr<PaymentProvider> provider);

    // The function: {action, …} → {ok, …} or {ok: false, message}.
    FunctionReply handle(FunctionContext& context);
    // Everything under /_payments. Never throws.
    HttpResponse handle_page(const HttpRequest& request);

private:
    // A place among the provider calls in flight; empty when all are taken.
    class CallSlot {
    public:
        explicit CallSlot(std::atomic<std::size_t>* in_flight) : in_flight_(in_flight) {}
        CallSlot(CallSlot&& other) noexcept : in_flight_(std::exchange(other.in_flight_, nullptr)) {}
        CallSlot(const CallSlot&) = delete;
        ~CallSlot() {
            if (in_flight_) in_flight_->fetch_sub(1);
        }
        explicit operator bool() const { return in_flight_ != nullptr; }

    private:
        std::atomic<std::size_t>* in_flight_;
    };
    CallSlot provider_slot();

    FunctionReply checkout(FunctionContext& context, const std::string& user);
    FunctionReply onboard(FunctionContext& context, const std::string& user);
    FunctionReply refresh_seller(FunctionContext& context, const std::string& user);
    FunctionReply dashboard(FunctionContext& context, const std::string& user);
    Result<std::string, DbError> payout_account(FunctionContext& context, const std::string& user);

    HttpResponse webhook(const HttpRequest& request);
    // Pays back a payment that market_grant found must be refunded, then records how that went.
    void settle_refund(const HttpRequest& request, const std::string& payment_ref);
    HttpResponse test_checkout(const HttpRequest& request, const std::string& session, const std::string& step);
    HttpResponse test_onboard(const HttpRequest& request);
    HttpResponse test_earnings(const HttpRequest& request);

    Result<void, DbError> as_service(const HttpRequest& request, const Work& work);

    Database& database_;
    PaymentSettings settings_;
    std::unique_ptr<PaymentProvider> provider_;
    std::atomic<std::size_t> calls_in_flight_{0};
};

void add_marketplace_function(FunctionHost& host, Marketplace& marketplace);

}  // namespace velmora::server::functions
