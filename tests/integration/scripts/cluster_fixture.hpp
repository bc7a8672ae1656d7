#pragma once

// scripts/cluster 3 in a scratch copy of the project, with the test's service binary: its own
// private MariaDB (on a free port), Redis, three instances and HAProxy on a free port. Every test
// ends with scripts/cluster stop and checks that it ended every process and freed every port.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "integration/scripts/scratch_project.hpp"

namespace velbrook::test {

// One line of scripts/cluster status.
struct ClusterMember {
  pid_t pid = 0;
  bool running = false;
  std::uint16_t port = 0;   // HAProxy's public port for "haproxy"
  std::string haproxyView;  // of an instance: "UP/L7OK", "DOWN/L4CON"...
};

class ClusterTest : public ::testing::Test {
 protected:
  static constexpr int kInstances = 3;

  void SetUp() override;
  void TearDown() override;

  ScriptResult cluster(std::vector<std::string> arguments,
                       std::chrono::seconds timeout = std::chrono::seconds(120)) const;
  // By name: "haproxy", "redis", "velbrook-1"...
  std::map<std::string, ClusterMember> status() const;
  // Waits up to `timeout` for HAProxy to hold instance k fully `state` ("UP", "DOWN").
  bool awaitView(int k, std::string_view state, std::chrono::seconds timeout) const;
  // Everything instance k wrote so far, all its runs.
  std::string instanceLog(int k) const;

  std::uint16_t port_ = 0;  // HAProxy's

 private:
  Environment environment() const;

  ScratchProject project_{std::string("cluster-") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// The lines of `text` that contain every one of `parts`.
std::size_t countLines(std::string_view text, std::initializer_list<std::string_view> parts);

}  // namespace velbrook::test
