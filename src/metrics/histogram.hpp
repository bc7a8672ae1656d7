#pragma once

// A histogram that observations update without taking a lock: one atomic count per bucket and an
// atomic sum, read into the client library's form when scraped. (The client library's own
// histogram takes a mutex on every observation.)

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <prometheus/client_metric.h>

namespace velbrook::metrics {

class Histogram {
 public:
  // `bounds`: the buckets' upper bounds, ascending; a last bucket above them all is added.
  explicit Histogram(std::span<const double> bounds);

  void observe(double value);
  // The buckets (cumulative), count and sum as they are now; labels left to the caller.
  prometheus::ClientMetric collect() const;

 private:
  std::vector<double> bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;  // per bucket, the last above all bounds
  std::atomic<double> sum_{0};
};

// Upper bounds in seconds for request and statement latencies: 0.5 ms to 10 s.
inline constexpr double kLatencyBounds[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                            0.1,    0.25,  0.5,    1,     2.5,  5,     10};

}  // namespace velbrook::metrics
