#pragma once

// Requests counted by route pattern, method and status class (velbrook_http_requests_total),
// and their latency by route pattern and method (velbrook_http_request_duration_seconds). Labels
// name route patterns as the API document writes them ("/api/v1/blog/posts/{id}"), never raw
// paths; requests no route or probe matched share the route
// label "unmatched" and an unusual method the method label "OTHER", so the number of series
// stays bounded.

#include <array>
#include <string>
#include <vector>

#include <prometheus/counter.h>

#include "metrics/registry.hpp"
#include "web/context.hpp"
#include "web/engine.hpp"

namespace velbrook::metrics {

class RequestMetrics {
 public:
  explicit RequestMetrics(Registry& registry);
  RequestMetrics(const RequestMetrics&) = delete;
  RequestMetrics& operator=(const RequestMetrics&) = delete;

  // Creates the figures of every route and probe of `engine`; once, after the routes are
  // entered and before serving.
  void addRoutes(const web::Engine& engine);

  // Middleware that records each request once the rest of the chain ran; enter it before the
  // probes so that they are counted too.
  web::Handler recorder();

 private:
  struct Figures {
    std::array<prometheus::Counter*, 5> byClass{};  // 1xx to 5xx
    Histogram* latency = nullptr;
  };
  struct Probe {
    std::string method;
    std::string path;
    Figures figures;
  };

  Figures make(const std::string& method, const std::string& route);
  const Figures& figuresOf(const web::Context& ctx) const;

  Registry& registry_;
  prometheus::Family<prometheus::Counter>& requests_;
  std::vector<Figures> routes_;  // by route index
  std::vector<Probe> probes_;
  std::vector<std::pair<std::string, Figures>> unmatched_;  // by method
};

}  // namespace velbrook::metrics
