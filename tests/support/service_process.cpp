/*
 * Starts a program as a child process with its own environment, arguments and working directory,
 * and follows it until it ends. Its output goes to two files in a temporary directory, which can
 * be read at any time until the destructor removes them. reap() is the one place that collects the
 * exit status; the waiting, signalling and destroying methods reach it through running(). The free
 * functions find a port and probe whether something listens on it.
 */
#include "support/service_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velbrook::test {

namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::string readFile(const std::filesystem::path& path) {
  // A file that can't be opened gives an empty string, not an error.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

Environment inheritedEnvironment(std::initializer_list<std::string_view> names) {
  Environment environment;
  for (std::string_view name : names) {
    std::string key(name);
    // An unset variable is left out, so the child sees it as unset and not as empty.
    if (const char* value = std::getenv(key.c_str())) environment[key] = value;
  }
  return environment;
}

bool acceptsConnections(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = loopback(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

std::uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("freePort: socket: " + std::string(std::strerror(errno)));
  // Port 0 lets the kernel choose, and getsockname() then writes the chosen port into address. The
  // socket is closed before the return so that the caller can bind the port; nothing reserves it
  // in between.
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // close() may overwrite errno, so it is saved first.
    int error = errno;
    ::close(fd);
    throw std::runtime_error("freePort: " + std::string(std::strerror(error)));
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

ServiceProcess::ServiceProcess(const ServiceOptions& options) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "velbrook-service-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("service: mkdtemp: " + std::string(std::strerror(errno)));
  }
  outputDirectory_ = pattern;
  std::string out = (outputDirectory_ / "stdout").string();
  std::string err = (outputDirectory_ / "stderr").string();
  std::string directory = options.workingDirectory.string();

  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  std::vector<std::string> entries;
  // The pointers are taken only once the list is complete, as a growing vector may move its
  // strings. The child gets these variables and no others; see inheritedEnvironment() for passing
  // some on.
  for (const auto& [name, value] : options.environment)
    entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = options.binary;
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv = {binary.data()};
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("service: fork: " + std::string(std::strerror(errno)));
  if (pid_ == 0) {
    // Never outlive the test that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Catches a parent that died before prctl() took effect. As Linux ties the signal to the
    // forking thread, that thread has to outlive the service.
    if (::getppid() != parent) ::_exit(127);
    int in = ::open("/dev/null", O_RDONLY);
    int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The constructor doesn't wait for the program, so a failure here or in execve() shows up
    // later as exit status 127. A relative binary path is resolved after the chdir(), from the
    // working directory.
    if (in < 0 || outFd < 0 || errFd < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 ||
        ::dup2(errFd, 2) < 0 || ::chdir(directory.c_str()) != 0) {
      ::_exit(127);
    }
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

ServiceProcess::~ServiceProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  std::error_code ignored;
  std::filesystem::remove_all(outputDirectory_, ignored);
}

void ServiceProcess::reap(bool block) {
  // A process can be waited for only once; afterwards the system may give its id to another.
  if (exitStatus_) return;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // Without blocking, 0 means the child still runs, and exitStatus_ stays empty.
  if (done != pid_) return;
  // Follows the shell's convention: exit(3) gives 3, and an end by SIGTERM (15) gives 128 + 15 =
  // 143.
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ServiceProcess::running() {
  reap(false);
  return !exitStatus_;
}

bool ServiceProcess::waitListening(std::uint16_t port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // A child that ended can't start listening any more, so the rest of the time-out is not spent
    // on it.
    if (!running()) return false;
    if (acceptsConnections(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::optional<int> ServiceProcess::waitExit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // running() comes first, so a process that has already ended yields its status even with a zero
  // time-out. One still running at the deadline yields an empty optional.
  while (running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exitStatus_;
}

void ServiceProcess::signal(int number) {
  // running() collects an ended child first, so a signal is not sent to an id that has been given
  // up.
  if (running()) ::kill(pid_, number);
}

std::string ServiceProcess::standardOutput() const {
  // Each call reads the file again; while the process runs, the text may still be incomplete.
  return readFile(outputDirectory_ / "stdout");
}

std::string ServiceProcess::standardError() const {
  return readFile(outputDirectory_ / "stderr");
}

}  // namespace velbrook::test
