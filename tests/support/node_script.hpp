#pragma once

// Running the node scripts of tests/browser (document validators, the browser test, the typed
// client) from a test, with their output captured.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace velbrook::test {

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs a command through the shell with its standard output and error captured.
inline Outcome run(const std::string& command) {
  Outcome outcome;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
    outcome.output.append(buffer, got);
  int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// The command that runs tests/browser/<name> with node; arguments are appended to it.
inline std::string nodeScript(std::string_view name) {
  return "node '" + std::string(VELBROOK_SOURCE_DIR) + "/tests/browser/" + std::string(name) + "'";
}

}  // namespace velbrook::test
