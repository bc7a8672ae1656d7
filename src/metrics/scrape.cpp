/*
 * Serves the registry's figures over HTTP behind an access check. The access rule and the parsed
 * loopback ranges are captured when the handler is built, and each request passes the check before
 * the registry is read. The handler keeps only a reference to the registry, so the registry must
 * outlive it.
 */
#include "metrics/scrape.hpp"

#include "core/env.hpp"
#include "pkg/crypto/equal_secrets.hpp"

namespace velbrook::metrics {

namespace {

constexpr std::string_view kBearer = "Bearer ";

bool allowed(const web::Context& ctx, const ScrapeAccess& access,
             const web::TrustedProxies& loopback) {
  // An empty token selects the address rule; with a token set, even a loopback peer must send the
  // header.
  if (access.token.empty()) return loopback.contains(ctx.remoteIP());
  std::string authorization = ctx.header("Authorization");
  // The prefix test runs first, so substr never starts past the end.
  return authorization.starts_with(kBearer) &&
         crypto::equalSecrets(std::string_view(authorization).substr(kBearer.size()), access.token);
}

}  // namespace

ScrapeAccess scrapeAccessFromEnv() {
  return {core::getEnv("METRICS_TOKEN")};
}

web::Handler scrape(const Registry& registry, ScrapeAccess access) {
  auto loopback = web::TrustedProxies::parse({"127.0.0.0/8", "::1"});
  return
      [&registry, access = std::move(access), loopback = std::move(*loopback)](web::Context& ctx) {
        if (!allowed(ctx, access, loopback)) {
          ctx.respond(404, "text/plain", "404 page not found");
          return;
        }
        ctx.respond(200, "text/plain; version=0.0.4; charset=utf-8", registry.scrape());
      };
}

}  // namespace velbrook::metrics
