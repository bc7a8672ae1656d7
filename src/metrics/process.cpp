/*
 * Reads CPU time, resident memory, open descriptors and start time from getrusage and /proc, and
 * registers each as a pulled family. The first three are read anew at each scrape, while the start
 * time is worked out once at registration and that value is given from then on. Each family yields
 * one sample without labels.
 */
#include "metrics/process.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velbrook::metrics {

namespace {

double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentBytes() {
  std::size_t size = 0, resident = 0;
  // The second number of statm is the resident size in pages, hence the product below: 2000 pages
  // of 4096 bytes give 8192000. If the file cannot be opened, the result is 0.
  std::ifstream("/proc/self/statm") >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

double openDescriptors() {
  std::error_code error;
  double count = 0;
  // A failure to open or advance sets the error code and ends the loop instead of throwing.
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

// The kernel's boot time plus the process's start in clock ticks after it (field 22 of
// /proc/self/stat, counted after the parenthesised command name, which may hold spaces).
double startSeconds() {
  double boot = 0;
  std::ifstream machine("/proc/stat");
  for (std::string key; machine >> key;) {
    if (key == "btime") {
      machine >> boot;
      break;
    }
  }
  std::string stat;
  std::getline(std::ifstream("/proc/self/stat"), stat);
  // The command name may itself hold a ')', so the last one is sought; two characters on, past the
  // space, field 3 begins.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  // Drops fields 3 to 21, which leaves the stream just before field 22.
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  double ticks = 0;
  fields >> ticks;
  // With 100 ticks a second, 250 ticks put the start 2.5 seconds after boot.
  return boot + ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::vector<Sample> one(double value) {
  return {Sample{{}, value}};
}

}  // namespace

void addProcessFigures(Registry& registry) {
  using prometheus::MetricType;
  registry.pulled(MetricType::Counter, "process_cpu_seconds_total",
                  "Total user and system CPU time spent in seconds.",
                  [] { return one(cpuSeconds()); });
  registry.pulled(MetricType::Gauge, "process_resident_memory_bytes",
                  "Resident memory size in bytes.", [] { return one(residentBytes()); });
  registry.pulled(MetricType::Gauge, "process_open_fds", "Number of open file descriptors.",
                  [] { return one(openDescriptors()); });
  double started = startSeconds();
  registry.pulled(MetricType::Gauge, "process_start_time_seconds",
                  "Start time of the process since unix epoch in seconds.",
                  [started] { return one(started); });
}

}  // namespace velbrook::metrics
