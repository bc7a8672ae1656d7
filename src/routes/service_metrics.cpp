/*
 * Feeds a metrics registry from the service's parts in two ways. Statement figures are pushed: an
 * observer handed to the database updates two counters and a histogram for each statement reported
 * to it. The pool, worker queue, mail and request-policy figures are pulled: a callback reads the
 * current value from the part that keeps it. Observer and callbacks hold references, so nothing is
 * copied at registration and the objects behind them must stay alive while either can still run.
 */
#include "routes/service_metrics.hpp"

#include <chrono>

#include "metrics/process.hpp"

namespace velbrook::routes {

namespace {

using metrics::Sample;
using prometheus::MetricType;

// Wraps a figure in a single sample without labels, for pulled metrics that are not split by
// state, rule or outcome.
std::vector<Sample> one(double value) {
  return {Sample{{}, value}};
}

void addStatementMetrics(metrics::Registry& registry, db::Database& database) {
  // Adding an empty label set creates the family's one unlabelled counter right away, so it reads
  // 0 before the first statement. The observer below keeps these references, so the metrics must
  // outlive its use by the database.
  auto& statements = registry.counters("velbrook_db_statements_total", "Statements run.").Add({});
  auto& failures =
      registry.counters("velbrook_db_statement_failures_total", "Statements that failed.").Add({});
  auto& latency = registry.histogram("velbrook_db_statement_duration_seconds",
                                     "Time from sending a statement to its last row, in seconds.",
                                     {}, metrics::kLatencyBounds);
  database.observeStatements(
      [&statements, &failures, &latency](std::chrono::steady_clock::duration took, bool failed) {
        // A failed statement raises both counters and its time is observed as well, so failures
        // divided by statements gives the failure share.
        statements.Increment();
        if (failed) failures.Increment();
        // The histogram is in seconds, so the duration is turned into a fraction: 250 ms is
        // observed as 0.25.
        latency.observe(std::chrono::duration<double>(took).count());
      });
}

}  // namespace

void addServiceMetrics(metrics::Registry& registry, db::Database& database,
                       const web::Engine& engine, const mailer::Mailer& mailer,
                       const app::policy::RateLimitCounters& counters,
                       const app::policy::Refusals& refusals) {
  addStatementMetrics(registry, database);
  registry.pulled(MetricType::Gauge, "velbrook_db_pool_connections",
                  "Pooled database connections by state.", [&database] {
                    // One call supplies both samples, so the in-use and idle figures come from the
                    // same reading.
                    db::Pool::Stats pool = database.poolStats();
                    return std::vector<Sample>{{{{"state", "in_use"}}, double(pool.inUse)},
                                               {{{"state", "idle"}}, double(pool.idle)}};
                  });
  registry.pulled(MetricType::Gauge, "velbrook_db_pool_waiting",
                  "Checkouts waiting for a pooled database connection.",
                  [&database] { return one(double(database.poolStats().waiting)); });
  registry.pulled(MetricType::Gauge, "velbrook_worker_queue_depth",
                  "Requests waiting for a free worker.",
                  [&engine] { return one(double(engine.workerStats().queued)); });
  registry.pulled(MetricType::Counter, "velbrook_busy_refusals_total",
                  "Requests answered 503 \"server is busy\" because the worker queue was full.",
                  [&engine] { return one(double(engine.workerStats().refused)); });
  registry.pulled(MetricType::Counter, "velbrook_cors_refusals_total",
                  "Requests refused for a blocked origin.",
                  [&refusals] { return one(double(refusals.blockedOrigins())); });
  registry.pulled(MetricType::Counter, "velbrook_rate_limit_refusals_total",
                  "Requests refused over a rate-limit rule, by the rule's name.", [&refusals] {
                    std::vector<Sample> samples;
                    // The label values come from the refusal counts themselves: a rule missing
                    // from them has no sample, and with no entries the metric has none at all.
                    for (const auto& [rule, count] : refusals.overLimitByRule())
                      samples.push_back({{{"rule", rule}}, double(count)});
                    return samples;
                  });
  registry.pulled(MetricType::Counter, "velbrook_mails_total", "Mails sent, by outcome.",
                  [&mailer] {
                    mailer::Mailer::Counts mails = mailer.counts();
                    return std::vector<Sample>{{{{"outcome", "sent"}}, double(mails.sent)},
                                               {{{"outcome", "failed"}}, double(mails.failed)}};
                  });
  registry.pulled(MetricType::Counter, "velbrook_rate_limit_redis_fallbacks_total",
                  "Requests counted in this process's memory because Redis failed.",
                  [&counters] { return one(double(counters.fallbacks())); });
  metrics::addProcessFigures(registry);
}

}  // namespace velbrook::routes
