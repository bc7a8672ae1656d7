/*
 * Joins three sources into one text answer: the client library's registry, the histograms kept
 * here and the callbacks given to pulled(). The set-up calls append to plain vectors without a
 * lock, so they must be done before a scrape can run beside them. scrape() turns the last two
 * sources into the library's family type, so that one serializer writes them all.
 */
#include "metrics/registry.hpp"

#include <algorithm>

#include <prometheus/text_serializer.h>

namespace velbrook::metrics {

namespace {

std::vector<prometheus::ClientMetric::Label> labelsOf(const Labels& labels) {
  std::vector<prometheus::ClientMetric::Label> out;
  for (const auto& [name, value] : labels)
    out.push_back({name, value});
  return out;
}

}  // namespace

Registry::Registry() : registry_(std::make_shared<prometheus::Registry>()) {}

prometheus::Family<prometheus::Counter>& Registry::counters(const std::string& name,
                                                            const std::string& help) {
  return prometheus::BuildCounter().Name(name).Help(help).Register(*registry_);
}

Histogram& Registry::histogram(const std::string& name, const std::string& help,
                               const Labels& labels, std::span<const double> bounds) {
  auto family = std::find_if(histograms_.begin(), histograms_.end(),
                             [&](const HistogramFamily& f) { return f.name == name; });
  if (family == histograms_.end()) {
    histograms_.push_back({name, help, {}});
    // push_back may have moved the vector's storage and so invalidated the iterator; it is taken
    // again from the end.
    family = std::prev(histograms_.end());
  }
  for (auto& [existing, histogram] : family->children) {
    // Asking again with the same labels shares the existing histogram, and the bounds of this call
    // go unused.
    if (existing == labels) return *histogram;
  }
  family->children.emplace_back(labels, std::make_unique<Histogram>(bounds));
  // The histogram sits behind a unique_ptr, so this reference stays valid when either vector grows
  // and moves its elements.
  return *family->children.back().second;
}

void Registry::pulled(prometheus::MetricType type, std::string name, std::string help,
                      std::function<std::vector<Sample>()> read) {
  pulled_.push_back({type, std::move(name), std::move(help), std::move(read)});
}

std::string Registry::scrape() const {
  std::vector<prometheus::MetricFamily> families = registry_->Collect();
  for (const HistogramFamily& family : histograms_) {
    prometheus::MetricFamily out{family.name, family.help, prometheus::MetricType::Histogram, {}};
    for (const auto& [labels, histogram] : family.children) {
      out.metric.push_back(histogram->collect());
      out.metric.back().label = labelsOf(labels);
    }
    families.push_back(std::move(out));
  }
  for (const PulledFamily& family : pulled_) {
    prometheus::MetricFamily out{family.name, family.help, family.type, {}};
    for (const Sample& sample : family.read()) {
      prometheus::ClientMetric metric;
      metric.label = labelsOf(sample.labels);
      // The serializer reads the member that matches the family's type. Any type but Counter is
      // filled in as a gauge, so pulled() suits only these two.
      if (family.type == prometheus::MetricType::Counter) {
        metric.counter.value = sample.value;
      } else {
        metric.gauge.value = sample.value;
      }
      out.metric.push_back(std::move(metric));
    }
    families.push_back(std::move(out));
  }
  return prometheus::TextSerializer().Serialize(families);
}

}  // namespace velbrook::metrics
