/*
 * Runs redis-server as a child process and talks to it over short-lived loopback sockets. The
 * constructor picks the port and a temporary directory once, and start() and stop() can then
 * alternate on them. pid_ is -1 while no server runs, and paused_ records a SIGSTOP that must be
 * undone before the process can end. ask() opens a connection of its own for each command, so no
 * login or selected database carries over between calls.
 */
#include "support/redis_server.hpp"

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
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/service_process.hpp"

namespace velbrook::app::policy {

namespace {

// A connected loopback socket with a 5-second time-out, or -1.
int connectTo(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The time-outs keep ask() from hanging on a paused server: the kernel still completes the
  // connection, but recv() gives up after 5 seconds.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

RedisServer::RedisServer() : port_(test::freePort()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "velbrook-redis-XXXXXX").string();
  // mkdtemp() writes the chosen name over the X's, so it needs a mutable string.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("redis: mkdtemp: " + std::string(std::strerror(errno)));
  }
  directory_ = pattern;
  start();
}

RedisServer::~RedisServer() {
  // The server must have ended before its directory goes. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void RedisServer::start() {
  std::vector<std::string> args = {"redis-server",
                                   "--port",
                                   std::to_string(port_),
                                   "--bind",
                                   "127.0.0.1",
                                   "--requirepass",
                                   std::string(kPassword),
                                   "--save",
                                   "",
                                   "--appendonly",
                                   "no",
                                   "--dir",
                                   directory_.string(),
                                   "--logfile",
                                   (directory_ / "redis.log").string()};
  // argv points into the strings of args, so args must not change from here on.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("redis: fork: " + std::string(std::strerror(errno)));
  if (pid_ == 0) {
    // Never outlive the test that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal only covers a parent that dies after prctl(); a changed parent id shows
    // that it was already gone. Linux ties the signal to the thread that forked, so start()
    // belongs on a thread that outlives the server.
    if (::getppid() != parent) ::_exit(127);
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0) ::_exit(127);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // The sleeps add up to 200 * 25 ms = 5 s. A child that has already exited ends the wait early.
  for (int i = 0; i < 200; ++i) {
    if (int fd = connectTo(port_); fd >= 0) {
      ::close(fd);
      return;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  pid_ = -1;
  throw std::runtime_error("redis-server did not start on port " + std::to_string(port_));
}

void RedisServer::stop() {
  if (pid_ < 0) return;
  // A stopped process doesn't act on SIGTERM until it is continued, so without this the waitpid()
  // below would block.
  resume();
  ::kill(pid_, SIGTERM);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void RedisServer::pause() {
  ::kill(pid_, SIGSTOP);
  paused_ = true;
}

void RedisServer::resume() {
  if (!paused_) return;
  ::kill(pid_, SIGCONT);
  paused_ = false;
}

std::string RedisServer::url(std::string_view password, unsigned database) const {
  return "redis://:" + std::string(password) + "@127.0.0.1:" + std::to_string(port_) + "/" +
         std::to_string(database);
}

std::string RedisServer::ask(std::string_view command, unsigned database) const {
  int fd = connectTo(port_);
  if (fd < 0) throw std::runtime_error("redis: cannot connect");
  std::string request = "AUTH " + std::string(kPassword) + "\r\nSELECT " +
                        std::to_string(database) + "\r\n" + std::string(command) + "\r\n";
  std::string answer;
  // All three commands go out in one write. A short or failed send skips the reading and ends in
  // the exception below; MSG_NOSIGNAL turns a SIGPIPE into an error.
  bool sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(request.size());
  // Three one-line answers: AUTH's, SELECT's and the command's.
  auto lines = [&] {
    std::size_t count = 0;
    for (std::size_t at = answer.find("\r\n"); at != std::string::npos;
         at = answer.find("\r\n", at + 2))
      ++count;
    return count;
  };
  char buffer[512];
  while (sent && lines() < 3) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // A refused AUTH or SELECT throws, while an error from the command itself is returned as its
  // "-ERR ..." line.
  if (lines() < 3 || !answer.starts_with("+OK\r\n+OK\r\n")) {
    throw std::runtime_error("redis: unexpected answer to " + std::string(command) + ": " + answer);
  }
  // Two "+OK\r\n" take 10 bytes, so "+OK\r\n+OK\r\n:12\r\n" becomes ":12\r\n" and then ":12".
  answer.erase(0, 10);
  return answer.substr(0, answer.find("\r\n"));
}

void RedisServer::flush() const {
  if (ask("FLUSHALL") != "+OK") throw std::runtime_error("redis: FLUSHALL failed");
}

RedisServer& sharedRedis() {
  // Built on the first call and stopped by its destructor at program exit. If the constructor
  // throws, the next call tries again.
  static RedisServer server;
  return server;
}

}  // namespace velbrook::app::policy
