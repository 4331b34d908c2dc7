// /verify: e-mail links (GET, answered with a redirect back into the client) and typed codes or
// link tokens sent by the client (POST, answered with a session). Either way the token's effect
// (address confirmed, change applied) happens before anything is handed out.

#include "auth/auth_context.hpp"
#include "auth/auth_db.hpp"
#include "auth/email_tokens.hpp"
#include "auth/requests.hpp"
#include "auth/sessions.hpp"
#include "auth/url_text.hpp"
#include "auth/user_store.hpp"

namespace velmora::server::auth {
namespace {

AuthError invalid_or_expired() { return {403, "otp_expired", "Token has expired or is invalid"}; }

// Names the sign-in method recorded for the new session; token types other than the two named here
// count as a one-time code.
std::string_view amr_method_for(const std::string& type) {
    if (type == "recovery") return "recovery";
    if (type == "email_change") return "email_change";
    return "otp";
}

// Confirms the address (every link proves its reader owns it) or applies an e-mail change.
Result<void, AuthError> apply_token(Transaction& tx, const UsedEmailToken& token) {
    if (token.type == "email_change") {
        auto applied = apply_pending_email(tx, token.user_id);
        if (!applied) return fail(applied.error());
        if (!*applied) return fail(AuthError{422, "email_exists", "Email address already registered by another user"});
        return {};
    }
    return confirm_email(tx, token.user_id);
}

// 303 makes the browser fetch the location with GET. The body is cleared because json_response has
// already filled it, and no-store matters because the location can carry a session's tokens or an
// auth code.
HttpResponse redirect_to(const std::string& location) {
    HttpResponse response = json_response(303, nlohmann::json::object());
    response.body.clear();
    response.set_header("Location", location);
    response.set_header("Cache-Control", "no-store");
    return response;
}

// The reason travels as query parameters, since the browser leaves for the client and would not
// show a JSON error. Each append encodes its value and keeps a fragment of the target at the end.
HttpResponse redirect_with_error(const std::string& target, const AuthError& error) {
    auto location = append_query_parameter(target, "error", error.status == 429 ? "too_many_requests" : "access_denied");
    location = append_query_parameter(location, "error_code", error.code);
    return redirect_to(append_query_parameter(location, "error_description", error.message));
}

// Packs the session into the part of the URL after '#', which browsers do not send to the server.
// The tokens are encoded so that no character in them can be read as a separator; the two times
// are plain integers.
std::string implicit_fragment(const nlohmann::json& session, const std::string& type) {
    std::string fragment = "access_token=" + percent_encode(session.at("access_token").get<std::string>());
    fragment += "&expires_at=" + std::to_string(session.at("expires_at").get<std::int64_t>());
    fragment += "&expires_in=" + std::to_string(session.at("expires_in").get<std::int64_t>());
    fragment += "&refresh_token=" + percent_encode(session.at("refresh_token").get<std::string>());
    fragment += "&token_type=bearer&type=" + percent_encode(type);
    return fragment;
}

}  // namespace

// Every outcome handled here is a redirect, errors included, which is why this returns a plain
// HttpResponse and not a Result. The target is resolved before anything can be refused, so the
// rate limit and validation errors have somewhere to go.
HttpResponse handle_verify_link(AuthContext& context, const HttpRequest& request) {
    const auto requested = query_parameter(request.query, "redirect_to");
    auto target = context.redirects.resolve(requested);
    if (auto allowed = context.check_rate("verify", context.settings.rate_limits.verify, request); !allowed) {
        return redirect_with_error(target, allowed.error());
    }
    const auto type = query_parameter(request.query, "type").value_or("");
    const auto token = query_parameter(request.query, "token").value_or("");
    if (!is_email_token_type(type) || token.empty()) {
        return redirect_with_error(target, AuthError{400, "validation_failed", "Verify requires a token and a valid type"});
    }

    struct Outcome {
        std::string location;
    };
    // Order matters: the token is used, its effect applied, the target settled, and only then is a
    // code or session issued. The lambda holds `target` by reference, so an error after the
    // recorded address was adopted is redirected to that address.
    auto outcome = in_transaction<Outcome>(context.database, [&](Transaction& tx) -> Result<Outcome, AuthError> {
        auto used = use_link_token(tx, type, token);
        if (!used) return fail(used.error());
        if (!*used) return fail(AuthError{403, "otp_expired", "Email link is invalid or has expired"});
        const auto& link = **used;
        // A pointerless check of the result: success carries no value, so only the error needs
        // passing on.
        if (auto applied = apply_token(tx, link); !applied) return fail(applied.error());
        // The link's own redirect_to wins when allowed; else the one recorded when it was sent.
        if (!(requested && context.redirects.allows(*requested)) && link.redirect_to &&
            context.redirects.allows(*link.redirect_to)) {
            target = *link.redirect_to;
        }
        // A link tied to a flow state gets a short code in the query, to be exchanged by the
        // client that began the flow. Other links get the session itself in the fragment.
        if (link.flow_state_id) {
            auto code = issue_auth_code(tx, *link.flow_state_id);
            if (!code) return fail(code.error());
            return Outcome{append_query_parameter(target, "code", *code)};
        }
        auto session = start_session(tx, context.settings, link.user_id, amr_method_for(link.type), context.now());
        if (!session) return fail(session.error());
        // Any fragment the target already has is cut off, as a URL holds only one: "/app#home"
        // becomes "/app#access_token=...". Without a '#', find gives npos and substr keeps the
        // whole target.
        return Outcome{target.substr(0, target.find('#')) + "#" + implicit_fragment(*session, link.type)};
    });
    if (!outcome) return redirect_with_error(target, outcome.error());
    return redirect_to(outcome->location);
}

// Takes one of two proofs: a token_hash, which identifies the token without an address, or an
// e-mail address with a typed code. When token_hash is present, the address and code are not read
// at all.
Result<HttpResponse, AuthError> handle_verify_post(AuthContext& context, const HttpRequest& request) {
    auto body = parse_body_object(request);
    if (!body) return fail(body.error());
    auto type = required_string(*body, "type");
    if (!type) return fail(type.error());
    // "email" is accepted here in addition to the stored token types; the link handler does not
    // take it.
    if (!is_email_token_type(*type) && *type != "email") return fail(validation_error("Verify requires a valid type"));
    auto token_hash = optional_string(*body, "token_hash");
    if (!token_hash) return fail(token_hash.error());
    std::optional<std::string> email;
    std::string code;
    if (!*token_hash) {
        auto address = required_email(*body);
        if (!address) return fail(address.error());
        auto typed = required_string(*body, "token");
        if (!typed) return fail(typed.error());
        email = *address;
        code = *typed;
    }
    // With a typed code the address is passed along to the limit; with a token_hash there is none,
    // so a null pointer is passed.
    if (auto allowed = context.check_rate("verify", context.settings.rate_limits.verify, request,
                                          email ? &*email : nullptr);
        !allowed) {
        return fail(allowed.error());
    }
    auto session = in_transaction<nlohmann::json>(context.database, [&](Transaction& tx) -> Result<nlohmann::json, AuthError> {
        // The dereference of `email` holds because the branch above fills it whenever token_hash
        // is absent.
        auto used = *token_hash ? use_link_token(tx, *type, **token_hash) : use_code(tx, *type, *email, code);
        if (!used) return fail(used.error());
        if (!*used) return fail(invalid_or_expired());
        if (auto applied = apply_token(tx, **used); !applied) return fail(applied.error());
        // The method comes from the type of the token that was found, not from the request, which
        // may only have said "email".
        return start_session(tx, context.settings, (*used)->user_id, amr_method_for((*used)->type), context.now());
    });
    if (!session) return fail(session.error());
    return json_response(200, *session);
}

}  // namespace velmora::server::auth
