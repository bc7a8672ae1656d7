/*
 * Builds a handler that decides by the Origin header: a request without one passes with no CORS
 * headers, a blocked origin ends in 403, and the rest get the headers. One lookup yields both the
 * origin's listing and the rate-limit rule, handed on through the request context. The handler
 * holds the database and the refusal counter by reference, so both must outlive it.
 */
#include "app/policy/controllers/cors.hpp"

#include <string>

#include "app/policy/controllers/log_flags.hpp"
#include "app/policy/controllers/rule_lookup.hpp"
#include "app/policy/models/policy.hpp"
#include "core/text.hpp"
#include "json/answer.hpp"

namespace velbrook::app::policy {

web::Handler DynamicCORS(db::Database& database, Refusals& refusals) {
  bool debug = envBool("CORS_DEBUG", false);
  return [debug, &database, &refusals](web::Context& ctx) {
    // Set before the first return, so the flag is false rather than absent when there is no
    // origin.
    ctx.set("origin_whitelisted", false);
    std::string origin(core::trimSpace(ctx.firstHeader("Origin")));
    if (origin.empty()) {
      policyLogf(debug, "[cors] skip: no origin method={} path={}", ctx.method(), ctx.path());
      return;
    }
    // The rate-limit rule is read in the same round trip and kept for the rate-limit step. A
    // failed lookup counts as neither list, and the rate-limit step reads the rule itself.
    OriginListing listing = OriginListing::NotListed;
    if (auto found = findPolicy(database, origin, ruleNameOf(ctx), kFallbackRule)) {
      listing = found->listing;
      keepRule(ctx, found->rule);
    }
    if (listing == OriginListing::Blocked) {
      policyLogf(debug, "[cors] blocked origin={} method={} path={}", origin, ctx.method(),
                 ctx.path());
      refusals.blockedOrigin();
      json::respondError(ctx, 403, "origin is blocked");
      ctx.abort();
      return;
    }
    if (listing == OriginListing::Whitelisted) {
      ctx.set("origin_whitelisted", true);
      policyLogf(debug, "[cors] whitelisted origin={} method={} path={}", origin, ctx.method(),
                 ctx.path());
    } else {
      policyLogf(debug, "[cors] pass(non-listed) origin={} method={} path={}", origin, ctx.method(),
                 ctx.path());
    }
    // The origin is echoed because browsers reject "*" on requests with credentials; Vary then
    // keeps caches from reusing one origin's answer for another.
    ctx.setHeader("Access-Control-Allow-Origin", origin);
    ctx.setHeader("Vary", "Origin");
    ctx.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    ctx.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type, Accept");
    ctx.setHeader("Access-Control-Allow-Credentials", "true");
    // Comes after the headers, which a preflight answer must carry.
    if (ctx.method() == "OPTIONS") {
      policyLogf(debug, "[cors] preflight origin={} path={}", origin, ctx.path());
      ctx.respond(204, "", "");
      ctx.abort();
    }
  };
}

}  // namespace velbrook::app::policy
