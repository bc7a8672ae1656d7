#pragma once

// Clients sending GET requests through one port back to back, each on its own keep-alive
// connection (a new one after a failure), until stopped; what came back is tallied.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velbrook::test {

class SteadyLoad {
 public:
  struct Tally {
    std::map<int, std::uint64_t> statuses;  // answers by status
    std::vector<std::string> failures;      // requests that got no answer, and why
  };

  SteadyLoad(std::uint16_t port, std::string target, int clients);
  ~SteadyLoad();
  SteadyLoad(const SteadyLoad&) = delete;
  SteadyLoad& operator=(const SteadyLoad&) = delete;

  // Answers so far, whatever their status.
  std::uint64_t answered() const { return answered_.load(); }
  // Lets each client finish its request under way and ends them.
  Tally stop();

 private:
  void client();

  std::uint16_t port_;
  std::string target_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> answered_{0};
  std::mutex mutex_;
  Tally tally_;
  std::vector<std::thread> clients_;
};

}  // namespace velbrook::test
