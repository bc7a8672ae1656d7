#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velbrook::test {

using Environment = std::map<std::string, std::string>;

// The named variables of this process's environment that are set (PATH, DB_HOST, ...), for
// tests that want to pass some of them on.
Environment inheritedEnvironment(std::initializer_list<std::string_view> names);

// Whether 127.0.0.1:port accepts a connection now.
bool acceptsConnections(std::uint16_t port);

// A loopback TCP port that was free a moment ago.
std::uint16_t freePort();

struct ServiceOptions {
  std::string binary;       // tests pass VELBROOK_BINARY
  Environment environment;  // the child's whole environment; nothing is inherited
  std::filesystem::path workingDirectory = std::filesystem::current_path();
  std::vector<std::string> arguments{};  // after the program's name
};

// The service binary running as a child process with its standard output and standard error
// captured in files. The destructor kills it (SIGKILL) if it still runs.
class ServiceProcess {
 public:
  // Starts the child; throws std::runtime_error when it cannot be started.
  explicit ServiceProcess(const ServiceOptions& options);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // True once 127.0.0.1:port accepts connections; false when the child exited first or the
  // time ran out.
  bool waitListening(std::uint16_t port,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // The exit status once the child has ended (128 + signal number when a signal ended it);
  // nothing when it still runs after `timeout`.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));

  bool running();
  // Sends a signal; the status is then available through waitExit.
  void signal(int number);

  std::string standardOutput() const;
  std::string standardError() const;
  pid_t pid() const { return pid_; }

 private:
  void reap(bool block);

  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  std::filesystem::path outputDirectory_;
};

}  // namespace velbrook::test
