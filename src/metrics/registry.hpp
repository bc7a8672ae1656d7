#pragma once

// The figures /metrics shows, in the client library's registry and text format. Counters the
// service increments live in the library's families; histograms are this folder's lock-free
// ones; figures another part of the service already keeps (pool sizes, queue depth, counts kept
// in atomics) are read from it when scraped. Everything is created before serving, so recording
// never creates anything and takes no lock.

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/metric_type.h>
#include <prometheus/registry.h>

#include "metrics/histogram.hpp"

namespace velbrook::metrics {

using Labels = std::map<std::string, std::string>;

// One value of a family read when scraped.
struct Sample {
  Labels labels;
  double value = 0;
};

class Registry {
 public:
  Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // A family of counters that the service increments; its children are added before serving.
  prometheus::Family<prometheus::Counter>& counters(const std::string& name,
                                                    const std::string& help);
  // A histogram of family `name` with `labels`; the family's first call gives its help.
  Histogram& histogram(const std::string& name, const std::string& help, const Labels& labels,
                       std::span<const double> bounds);
  // A counter or gauge family whose samples `read` gives at every scrape.
  void pulled(prometheus::MetricType type, std::string name, std::string help,
              std::function<std::vector<Sample>()> read);

  // Every family in the text format 0.0.4.
  std::string scrape() const;

 private:
  struct HistogramFamily {
    std::string name;
    std::string help;
    std::vector<std::pair<Labels, std::unique_ptr<Histogram>>> children;
  };
  struct PulledFamily {
    prometheus::MetricType type;
    std::string name;
    std::string help;
    std::function<std::vector<Sample>()> read;
  };

  std::shared_ptr<prometheus::Registry> registry_;
  std::vector<HistogramFamily> histograms_;
  std::vector<PulledFamily> pulled_;
};

}  // namespace velbrook::metrics
