/*
 * Copies the scripts run, db, cluster and lib/ports from the source tree into a temporary folder
 * named after the test and process, and runs them there as child processes.
 */
#include "integration/scripts/scratch_project.hpp"

#include <unistd.h>

namespace velbrook::test {

namespace fs = std::filesystem;

ScratchProject::ScratchProject(std::string_view name)
    : root_(fs::temp_directory_path() /
            ("velbrook-" + std::string(name) + "-" + std::to_string(::getpid()))) {
  // A leftover folder of the same name would make copy_file throw on the files already there.
  fs::remove_all(root_);
  fs::create_directories(root_ / "scripts" / "lib");
  for (const char* script : {"run", "db", "cluster", "lib/ports"}) {
    fs::copy_file(fs::path(VELBROOK_SOURCE_DIR) / "scripts" / script, root_ / "scripts" / script);
  }
}

ScratchProject::~ScratchProject() {
  // With an error_code a failed removal cannot throw out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

ScriptResult ScratchProject::run(std::string_view script, std::vector<std::string> arguments,
                                 const Environment& environment,
                                 std::chrono::seconds timeout) const {
  ServiceProcess process(ServiceOptions{(root_ / "scripts" / script).string(), environment, root_,
                                        std::move(arguments)});
  std::optional<int> status = process.waitExit(timeout);
  return {status, process.standardOutput() + process.standardError()};
}

}  // namespace velbrook::test
