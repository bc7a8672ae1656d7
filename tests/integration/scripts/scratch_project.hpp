#pragma once

// A scratch copy of the project's scripts in a temporary folder, run as a user would run them
// there, so that what they create (the private database under .db/, .env, .cluster/) is the
// test's own.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/service_process.hpp"

namespace velbrook::test {

struct ScriptResult {
  std::optional<int> status;  // nothing when it still ran when its time was up (it is killed)
  std::string output;         // standard output, then standard error
};

class ScratchProject {
 public:
  // `name` tells the folders of tests running side by side apart.
  explicit ScratchProject(std::string_view name);
  // Removes the folder.
  ~ScratchProject();
  ScratchProject(const ScratchProject&) = delete;
  ScratchProject& operator=(const ScratchProject&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Runs scripts/<script> in the copy with `environment` alone and waits for it to end.
  ScriptResult run(std::string_view script, std::vector<std::string> arguments,
                   const Environment& environment,
                   std::chrono::seconds timeout = std::chrono::seconds(60)) const;

 private:
  std::filesystem::path root_;
};

}  // namespace velbrook::test
