/*
 * Each client thread sends requests until the shared flag is set, counting answers in an atomic
 * and tallying statuses and failures under one mutex.
 */
#include "integration/scripts/steady_load.hpp"

#include <memory>
#include <stdexcept>

#include "support/http_client.hpp"

namespace velbrook::test {

SteadyLoad::SteadyLoad(std::uint16_t port, std::string target, int clients)
    : port_(port), target_(std::move(target)) {
  for (int i = 0; i < clients; ++i)
    clients_.emplace_back([this] { client(); });
}

SteadyLoad::~SteadyLoad() {
  stop();
}

SteadyLoad::Tally SteadyLoad::stop() {
  stopping_ = true;
  for (std::thread& client : clients_) {
    // The destructor calls stop() again after an explicit stop; threads already joined are
    // skipped.
    if (client.joinable()) client.join();
  }
  std::lock_guard lock(mutex_);
  return tally_;
}

void SteadyLoad::client() {
  auto connection = std::make_unique<HttpClient>(port_);
  while (!stopping_) {
    try {
      int status = connection->get(target_).status;
      ++answered_;
      std::lock_guard lock(mutex_);
      ++tally_.statuses[status];
    } catch (const std::runtime_error& error) {
      {
        // The inner scope releases the mutex before reconnecting, so other clients can go on
        // tallying.
        std::lock_guard lock(mutex_);
        tally_.failures.emplace_back(error.what());
      }
      connection = std::make_unique<HttpClient>(port_);
    }
    if (connection->serverClosing()) connection = std::make_unique<HttpClient>(port_);
  }
}

}  // namespace velbrook::test
