// The start-up sequence: environment, database, schema and policy seed (one instance at a time),
// engine, routes, serve; then, on SIGTERM or SIGINT, the orderly shutdown. Any failure before
// serving ends the process with a fatal line and status 1.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/policy/controllers/cors.hpp"
#include "app/policy/controllers/rate_limit.hpp"
#include "core/allocator.hpp"
#include "core/background_queue.hpp"
#include "core/env.hpp"
#include "core/limits.hpp"
#include "core/log.hpp"
#include "core/standard_output.hpp"
#include "core/stop_signal.hpp"
#include "metrics/registry.hpp"
#include "metrics/request_metrics.hpp"
#include "metrics/scrape.hpp"
#include "pkg/health/health.hpp"
#include "routes/route_table.hpp"
#include "routes/service_metrics.hpp"
#include "startup/database.hpp"
#include "startup/security_seed.hpp"
#include "web/client_ip.hpp"
#include "web/engine.hpp"
#include "web/recovery.hpp"
#include "web/request_id.hpp"
#include "web/request_log.hpp"
#include "web/with.hpp"

using namespace velbrook;

int main() {
  core::tuneAllocator();
  core::blockStopSignals();
  // While TZ is unset glibc checks /etc/localtime again on every time conversion; naming that
  // same file keeps the zone and saves a file-system call per stored time and log line.
  setenv("TZ", ":/etc/localtime", 0);
  if (!core::loadDotEnv(".env")) {
    core::logLine("no .env file found, relying on environment variables");
  }
  auto connected = startup::ConnectDB();
  if (!connected) core::fatal("database: " + connected.error().message);
  db::Database& database = **connected;
  auto prepared = database.withLock(
      startup::kStartupLock, startup::kStartupLockWait,
      [&](db::Session& session) -> core::Result<void> {
        if (auto migrated = startup::RunAutoMigrate(session, database.dialect()); !migrated) {
          return std::unexpected(core::wrap("migration", migrated.error()));
        }
        if (auto seeded = startup::SeedSecurityDefaults(session); !seeded) {
          return std::unexpected(core::wrap("security seed", seeded.error()));
        }
        return {};
      });
  if (!prepared) core::fatal(prepared.error().message);
  const mailer::Mailer mailer{};
  core::BackgroundQueue background;
  std::shared_ptr<app::policy::RateLimitCounters> counters =
      app::policy::rateLimitCountersFromEnv();
  app::policy::Refusals refusals;
  metrics::Registry figures;
  metrics::RequestMetrics requestFigures(figures);

  web::Engine engine;
  engine.use(web::requestID());
  engine.use(web::requestLogger());
  engine.use(requestFigures.recorder());
  engine.use(web::recovery());
  engine.probe("/healthz", health::Healthz);
  engine.probe("/readyz", web::with(health::Readyz, database));
  engine.probe("/metrics", metrics::scrape(figures, metrics::scrapeAccessFromEnv()));
  engine.use(app::policy::DynamicCORS(database, refusals));
  engine.use(app::policy::DynamicRateLimit(database, *counters, refusals));
  if (auto trusted = engine.setTrustedProxies(web::trustedProxiesSetting()); !trusted) {
    core::fatal("failed to set trusted proxies: " + trusted.error().message);
  }
  routes::Setup(engine, database, mailer, background);
  requestFigures.addRoutes(engine);
  routes::addServiceMetrics(figures, database, engine, mailer, *counters, refusals);

  std::string port = core::getEnv("PORT");
  if (port.empty()) port = "8080";
  if (auto served = engine.start(":" + port); !served) {
    core::fatal("server: " + served.error().message);
  }

  int signal = core::waitForStopSignal();
  std::chrono::seconds drain =
      core::envSeconds("SHUTDOWN_TIMEOUT_SECONDS", std::chrono::seconds(10));
  core::logLine(std::string("server: ") + ::strsignal(signal) + ", shutting down");
  if (!engine.shutdown(drain)) {
    core::logLine("server: requests still running after " + std::to_string(drain.count()) +
                  "s, exiting without them");
  }
  // Mail promised by answers already given goes out before the database closes.
  background.drain();
  database.close();
  core::flushStandardOutput();
  // Every write was its own committed statement or transaction, so nothing is lost here.
  // Handlers still running past the drain time must neither hold up the exit nor see the
  // process's objects destroyed under them: leave without running destructors.
  std::_Exit(0);
}
