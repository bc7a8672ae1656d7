// The service scraped by a real Prometheus server: the target is up, the series exist with the
// values a few requests give them, and promtool accepts the exposition.

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "integration/web/service_fixture.hpp"
#include "support/http_client.hpp"

namespace velbrook::test {
namespace {

using namespace std::chrono_literals;

// The same token goes into the service's environment, the Prometheus configuration and the direct
// request, and has to match in all three.
constexpr const char* kToken = "scrape-test-token";

// Adds a Prometheus process and a small client for its query API to the service fixture. The
// configuration and the data go into the fixture's directory.
class PrometheusScrape : public ServiceTest {
 protected:
  // A Prometheus server scraping the service every half second, bearing the token.
  std::unique_ptr<ServiceProcess> startPrometheus() {
    prometheusPort_ = freePort();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Prometheus starts. The timeout has to stay within the interval, or Prometheus rejects the
    // configuration.
    std::ofstream(directory_ / "prometheus.yml")
        << "global:\n  scrape_interval: 500ms\n  scrape_timeout: 400ms\n"
        << "scrape_configs:\n  - job_name: velbrook\n    authorization:\n"
        << "      credentials: " << kToken << "\n    static_configs:\n"
        << "      - targets: ['127.0.0.1:" << port_ << "']\n";
    auto prometheus = std::make_unique<ServiceProcess>(
        ServiceOptions{"/usr/bin/prometheus",
                       inheritedEnvironment({"PATH"}),
                       directory_,
                       {"--config.file=" + (directory_ / "prometheus.yml").string(),
                        "--storage.tsdb.path=" + (directory_ / "tsdb").string(),
                        "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort_)}});
    // Waits until the port accepts connections, since queries sent earlier would fail.
    EXPECT_TRUE(prometheus->waitListening(prometheusPort_, 30s)) << prometheus->standardError();
    return prometheus;
  }

  // The value of an instant query's single series; nothing while the query finds none.
  std::optional<double> query(const std::string& expression) {
    std::string encoded;
    // Escapes everything but letters and digits, so "{" becomes %7B and a quote %22. The
    // characters are unsigned because isalnum is undefined for negative values. The buffer holds
    // "%", two digits and the terminator.
    for (unsigned char c : expression) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : escaped;
    }
    HttpResponse answer =
        httpRequest(prometheusPort_, {"GET", "/api/v1/query?query=" + encoded, {}, {}});
    if (answer.status != 200) return std::nullopt;
    boost::json::value parsed = boost::json::parse(answer.body);
    const boost::json::array& results = parsed.at("data").at("result").as_array();
    if (results.size() != 1) return std::nullopt;
    // Prometheus gives a sample as a pair of timestamp and value, with the value as a string.
    return std::stod(std::string(results[0].at("value").as_array()[1].as_string()));
  }

  // Waits for the next scrapes to show `expression`, with its value.
  std::optional<double> eventually(const std::string& expression) {
    // Tries 100 times with 200 ms between attempts, so it gives up after 20 seconds or a little
    // more.
    for (int i = 0; i < 100; ++i) {
      if (auto value = query(expression)) return value;
      std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
  }

  std::uint16_t prometheusPort_ = 0;
};

TEST_F(PrometheusScrape, TheTargetIsUpAndItsSeriesHoldWhatTheRequestsDid) {
  // The local variable hides the method of the same name, hence the explicit this.
  Environment environment = this->environment();
  environment["METRICS_TOKEN"] = kToken;
  environment["RL_BOOTSTRAP_API_MAX_REQUESTS"] = "4";
  auto service = start(environment);
  // A rule of four: the fifth request and the one after it are refused.
  for (int i = 0; i < 5; ++i)
    httpRequest(port_, {"GET", "/api/v1/settings/heroes", {}, {}});
  // Refused by the same rule, so it counts as a 4xx under the route's template, not under the path
  // with its number.
  httpRequest(port_, {"GET", "/api/v1/blog/posts/999999", {}, {}});

  // Without the token nobody, not even a loopback peer, reads the figures.
  EXPECT_EQ(httpRequest(port_, {"GET", "/metrics", {}, {}}).status, 404);
  HttpResponse scraped = httpRequest(
      port_, {"GET", "/metrics", {{"Authorization", std::string("Bearer ") + kToken}}, {}});
  ASSERT_EQ(scraped.status, 200);
  std::ofstream(directory_ / "scraped.txt") << scraped.body;
  std::string checked = directory_ / "promtool.txt";
  // promtool's exit status decides, and its output is kept in a file so that a failure can show
  // it.
  EXPECT_EQ(std::system(("promtool check metrics < " + (directory_ / "scraped.txt").string() +
                         " > " + checked + " 2>&1")
                            .c_str()),
            0)
      << std::ifstream(checked).rdbuf();

  // Starts after the requests are done, so the very first scrape already holds their final counts.
  auto prometheus = startPrometheus();
  // The comparison filters out the series while the target is down, so the wait goes on until a
  // scrape succeeds.
  EXPECT_EQ(eventually("up{job=\"velbrook\"} == 1"), 1.0) << prometheus->standardError();
  // Equal bounds demand an exact value, such as 4 served and 1 refused out of five requests. Wider
  // ones serve figures that depend on the machine or on the service's own work.
  const struct {
    std::string series;
    double least;
    double most;
  } expected[] = {
      {R"(velbrook_http_requests_total{route="/api/v1/settings/heroes",method="GET",status_class="2xx"})",
       4, 4},
      {R"(velbrook_http_requests_total{route="/api/v1/settings/heroes",method="GET",status_class="4xx"})",
       1, 1},
      {R"(velbrook_http_requests_total{route="/api/v1/blog/posts/{id}",method="GET",status_class="4xx"})",
       1, 1},
      {R"(velbrook_http_request_duration_seconds_count{route="/api/v1/settings/heroes",method="GET"})",
       5, 5},
      {R"(velbrook_rate_limit_refusals_total{rule="api"})", 2, 2},
      {"velbrook_cors_refusals_total", 0, 0},
      {"velbrook_db_statements_total", 5, 1e9},
      {"velbrook_db_statement_failures_total", 0, 0},
      {"velbrook_db_statement_duration_seconds_count", 5, 1e9},
      {R"(velbrook_db_pool_connections{state="idle"})", 1, 1e3},
      {"velbrook_db_pool_waiting", 0, 0},
      {"velbrook_worker_queue_depth", 0, 0},
      {"velbrook_busy_refusals_total", 0, 0},
      {R"(velbrook_mails_total{outcome="sent"})", 0, 0},
      {"velbrook_rate_limit_redis_fallbacks_total", 0, 0},
      {"process_cpu_seconds_total", 1e-6, 1e6},
      {"process_resident_memory_bytes", 1e6, 1e11},
      {"process_open_fds", 3, 1e5},
      {"process_start_time_seconds", 1.7e9, 1e10},
  };
  for (const auto& series : expected) {
    // Returns as soon as the series exists, whatever its value, so the bounds are checked once and
    // not waited for.
    std::optional<double> value = eventually(series.series);
    ASSERT_TRUE(value) << series.series << " not scraped";
    EXPECT_GE(*value, series.least) << series.series;
    EXPECT_LE(*value, series.most) << series.series;
  }
}

}  // namespace
}  // namespace velbrook::test
