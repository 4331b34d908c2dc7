#pragma once
// The `marketplace` server function (checkout, onboard, refresh-seller, dashboard) and the
// payment pages under /_payments: the provider's signed webhook, or, without a configured
// provider, the local test checkout, payout setup and earnings pages.
//
// Only the server grants a purchase: after a verified completion from the provider, or the test
// page's Pay, both through app_private.market_grant at the amount fixed when the checkout was
// opened. The addresses buyers return to grant nothing.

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
    FunctionReply checkout(FunctionContext& context, const std::string& user);
    FunctionReply onboard(FunctionContext& context, const std::string& user);
    FunctionReply refresh_seller(FunctionContext& context, const std::string& user);
    FunctionReply dashboard(FunctionContext& context, const std::string& user);

    HttpResponse webhook(const HttpRequest& request);
    HttpResponse test_checkout(const HttpRequest& request, const std::string& session, const std::string& step);
    HttpResponse test_onboard(const HttpRequest& request);
    HttpResponse test_earnings(const HttpRequest& request);

    Result<void, DbError> as_service(const HttpRequest& request, const Work& work);

    Database& database_;
    PaymentSettings settings_;
    std::unique_ptr<PaymentProvider> provider_;
};

void add_marketplace_function(FunctionHost& host, Marketplace& marketplace);

}  // namespace velmora::server::functions
