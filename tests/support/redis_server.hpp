#pragma once

// A private redis-server for the tests: loopback only, a free port, a password, nothing
// written to disk. Started and stopped by the test that owns it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velbrook::app::policy {

class RedisServer {
 public:
  static constexpr std::string_view kPassword = "redis-test-secret";

  // Starts the server on a free loopback port; throws std::runtime_error when it does not come up.
  RedisServer();
  ~RedisServer();
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  // Stops it (SIGTERM) and waits for it to end; its data is gone.
  void stop();
  // Starts it again on the same port.
  void start();
  // Freezes and thaws the server (SIGSTOP / SIGCONT): it accepts connections but stays silent.
  void pause();
  void resume();

  // "redis://:<password>@127.0.0.1:<port>/<database>".
  std::string url(std::string_view password = kPassword, unsigned database = 0) const;
  std::uint16_t port() const { return port_; }

  // Sends one inline command to `database` and returns its answer without "\r\n"; only for
  // commands with a one-line answer (":12", "+OK", "-ERR ..."). Throws std::runtime_error when
  // the server does not answer.
  std::string ask(std::string_view command, unsigned database = 0) const;
  // Empties every database.
  void flush() const;

 private:
  std::uint16_t port_;
  std::filesystem::path directory_;
  pid_t pid_ = -1;
  bool paused_ = false;
};

// One server for the whole test program, started on first use.
RedisServer& sharedRedis();

}  // namespace velbrook::app::policy
