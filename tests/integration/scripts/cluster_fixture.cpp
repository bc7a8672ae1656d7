#include "integration/scripts/cluster_fixture.hpp"

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace velbrook::test {

namespace {

using namespace std::chrono_literals;

// A process that ended but was not reaped yet (a zombie) counts as ended.
bool processRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

Environment ClusterTest::environment() const {
  Environment environment = inheritedEnvironment({"PATH", "TZ", "HOME"});
  environment["PORT"] = std::to_string(port_);
  // A login rule of 5 for the counting test; a limit on everything else that steady load cannot
  // reach within its window.
  environment["RL_BOOTSTRAP_LOGIN_MAX_REQUESTS"] = "5";
  environment["RL_BOOTSTRAP_API_MAX_REQUESTS"] = "1000000";
  return environment;
}

void ClusterTest::SetUp() {
  // The private database a first scripts/run would start on its default port, started ahead on
  // a free one so that tests side by side do not meet.
  ScriptResult database =
      project_.run("db", {"start", "--port", "0"}, inheritedEnvironment({"PATH", "TZ", "HOME"}));
  ASSERT_EQ(database.status, 0) << database.output;
  port_ = freePort();
  ScriptResult started = cluster({std::to_string(kInstances), VELBROOK_BINARY}, 240s);
  ASSERT_EQ(started.status, 0) << started.output;
  std::map<std::string, ClusterMember> members = status();
  for (int k = 1; k <= kInstances; ++k) {
    ASSERT_EQ(members["velbrook-" + std::to_string(k)].haproxyView, "UP/L7OK");
  }
}

void ClusterTest::TearDown() {
  std::map<std::string, ClusterMember> members = status();
  ScriptResult stopped = cluster({"stop"});
  EXPECT_EQ(stopped.status, 0) << stopped.output;
  EXPECT_EQ(members.size(), 2u + kInstances);
  for (const auto& [name, member] : members) {
    EXPECT_FALSE(processRuns(member.pid)) << name << " still runs after scripts/cluster stop";
    EXPECT_FALSE(acceptsConnections(member.port)) << name << "'s port is still open";
  }
  // The cluster did not start the private database, so it left it running.
  ScriptResult database = project_.run("db", {"status"}, environment());
  EXPECT_EQ(database.status, 0) << database.output;
  (void)project_.run("db", {"stop"}, environment());
}

ScriptResult ClusterTest::cluster(std::vector<std::string> arguments,
                                  std::chrono::seconds timeout) const {
  return project_.run("cluster", std::move(arguments), environment(), timeout);
}

std::map<std::string, ClusterMember> ClusterTest::status() const {
  ScriptResult listed = cluster({"status"});
  EXPECT_EQ(listed.status, 0) << listed.output;
  // "velbrook-2   pid 4242     running  127.0.0.1:31000  HAProxy: UP/L7OK"
  static const std::regex line(
      R"(^(\S+) +pid (\d+) +(running|ended) +(?:http://)?127\.0\.0\.1:(\d+)\S*(?:.*HAProxy: (\S*))?)");
  std::map<std::string, ClusterMember> members;
  std::istringstream lines(listed.output);
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (!std::regex_search(text, match, line)) continue;
    members[match[1]] = {static_cast<pid_t>(std::stoi(match[2])), match[3] == "running",
                         static_cast<std::uint16_t>(std::stoi(match[4])), match[5]};
  }
  return members;
}

bool ClusterTest::awaitView(int k, std::string_view state, std::chrono::seconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string name = "velbrook-" + std::to_string(k);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string view = status()[name].haproxyView;
    if (view.substr(0, view.find('/')) == state) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

std::string ClusterTest::instanceLog(int k) const {
  std::ifstream file(project_.root() / ".cluster" / "logs" /
                     ("velbrook-" + std::to_string(k) + ".log"));
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::size_t countLines(std::string_view text, std::initializer_list<std::string_view> parts) {
  std::size_t count = 0;
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    bool all = true;
    for (std::string_view part : parts)
      all = all && line.find(part) != std::string_view::npos;
    count += all;
  }
  return count;
}

}  // namespace velbrook::test
