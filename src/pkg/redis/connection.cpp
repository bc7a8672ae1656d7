/*
 * Talks to a Redis server over a blocking hiredis context. Opening connects and then sends any
 * AUTH and SELECT commands in one batch; afterwards each command is formatted, written to the
 * socket and its answer read back. Redis answers in the order of the commands, so one unread or
 * half-read answer would shift all later ones. For that reason, I/O failures set broken_, which
 * stays set, whereas an error answer that was read in full does not.
 */
#include "pkg/redis/connection.hpp"

#include <hiredis/hiredis.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace velbrook::redis {

namespace {

// Frees a reply together with its nested elements, so pointers into an array reply must not
// outlive it.
struct ReplyDeleter {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using ReplyPtr = std::unique_ptr<redisReply, ReplyDeleter>;

// The time left until `deadline`, or nothing when it has passed. A zero socket time-out would
// mean no time-out at all, so the smallest is one microsecond.
std::optional<timeval> timeLeft(Clock::time_point deadline) {
  // The cast drops fractions of a microsecond, so 400 ns left becomes 0 and counts as passed.
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (left.count() <= 0) return std::nullopt;
  // 1,500,000 microseconds become 1 second and 500,000 microseconds.
  return timeval{static_cast<time_t>(left.count() / 1'000'000),
                 static_cast<suseconds_t>(left.count() % 1'000'000)};
}

// Appends one command in the protocol's form to `out`.
core::Result<void> appendCommand(std::string& out, std::span<const std::string> command) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  argv.reserve(command.size());
  lengths.reserve(command.size());
  // Pointers and lengths are passed side by side, so an argument may hold spaces or NUL bytes. The
  // pointers refer to the caller's strings, which must stay unchanged until the command is
  // formatted.
  for (const std::string& arg : command) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  char* formatted = nullptr;
  int length = redisFormatCommandArgv(&formatted, static_cast<int>(argv.size()), argv.data(),
                                      lengths.data());
  if (length < 0) return core::fail("out of memory");
  out.append(formatted, static_cast<std::size_t>(length));
  redisFreeCommand(formatted);
  return {};
}

std::string replyText(const redisReply& reply) {
  return std::string(reply.str, reply.len);
}

// A status "OK" answer, else the error it carries.
core::Result<void> expectOk(const redisReply& reply) {
  if (reply.type == REDIS_REPLY_STATUS && replyText(reply) == "OK") return {};
  if (reply.type == REDIS_REPLY_ERROR) return core::fail(replyText(reply));
  return core::fail("unexpected answer");
}

}  // namespace

core::Result<Connection> Connection::open(const Address& address, Clock::time_point deadline) {
  std::optional<timeval> left = timeLeft(deadline);
  if (!left) return core::fail("timed out");
  redisContext* context = redisConnectWithTimeout(address.host.c_str(), address.port, *left);
  if (!context) return core::fail("out of memory");
  // hiredis reports a failed connect through a context with err set. No Connection owns it yet, so
  // it is freed here, after its message has been copied.
  if (context->err) {
    std::string message = context->errstr;
    redisFree(context);
    return core::fail(message);
  }
  // From here on the Connection owns the context, and every early return closes it.
  Connection connection(context);
  std::vector<std::vector<std::string>> setup;
  if (!address.password.empty()) {
    if (address.username.empty()) {
      setup.push_back({"AUTH", address.password});
    } else {
      setup.push_back({"AUTH", address.username, address.password});
    }
  }
  // A new connection starts in database 0, so that one needs no SELECT.
  if (address.database != 0) setup.push_back({"SELECT", std::to_string(address.database)});
  if (setup.empty()) return connection;
  // The commands go out together: one round trip.
  std::string out;
  for (const std::vector<std::string>& command : setup) {
    if (auto appended = appendCommand(out, command); !appended)
      return std::unexpected(appended.error());
  }
  // The time-out given to the connect call does not cover later reads and writes; this sets one
  // from the time that remains.
  if (auto ready = connection.setDeadline(deadline); !ready) return std::unexpected(ready.error());
  if (auto sent = connection.send(out); !sent) return std::unexpected(sent.error());
  // Answer i belongs to setup[i]. On a failure the answers after it stay unread, which does no
  // harm because the connection is closed on return.
  for (std::size_t i = 0; i < setup.size(); ++i) {
    auto reply = connection.receive();
    if (!reply) return std::unexpected(reply.error());
    ReplyPtr owned(static_cast<redisReply*>(*reply));
    // Only the command word goes into the error text, since the elements after it can hold the
    // password.
    if (auto ok = expectOk(*owned); !ok) return core::fail(setup[i][0] + ": " + ok.error().message);
  }
  return connection;
}

// The source is left with a null context, so its destructor does not free what now belongs to the
// new object.
Connection::Connection(Connection&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)), broken_(other.broken_) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    if (context_) redisFree(context_);
    context_ = std::exchange(other.context_, nullptr);
    broken_ = other.broken_;
  }
  return *this;
}

Connection::~Connection() {
  if (context_) redisFree(context_);
}

core::Result<std::vector<std::int64_t>> Connection::integers(std::span<const std::string> command,
                                                             Clock::time_point deadline) {
  if (auto ready = setDeadline(deadline); !ready) return std::unexpected(ready.error());
  std::string out;
  if (auto appended = appendCommand(out, command); !appended)
    return std::unexpected(appended.error());
  if (auto sent = send(out); !sent) return std::unexpected(sent.error());
  auto received = receive();
  if (!received) return std::unexpected(received.error());
  ReplyPtr reply(static_cast<redisReply*>(*received));
  // This answer has been read in full, so the connection stays healthy and can take the next
  // command.
  if (reply->type == REDIS_REPLY_ERROR) return core::fail(replyText(*reply));
  if (reply->type != REDIS_REPLY_ARRAY) return core::fail("unexpected answer");
  std::vector<std::int64_t> values;
  values.reserve(reply->elements);
  for (std::size_t i = 0; i < reply->elements; ++i) {
    const redisReply& element = *reply->element[i];
    // Returning early is possible without losing step: the whole array has already been read, and
    // its owner frees it.
    if (element.type != REDIS_REPLY_INTEGER) return core::fail("unexpected answer");
    values.push_back(element.integer);
  }
  return values;
}

core::Result<void> Connection::setDeadline(Clock::time_point deadline) {
  // Nothing has been sent yet: running out of time here leaves the connection usable.
  std::optional<timeval> left = timeLeft(deadline);
  if (!left) return core::fail("timed out");
  if (redisSetTimeout(context_, *left) != REDIS_OK) return std::unexpected(ioError("time-out"));
  return {};
}

// Written here rather than by hiredis so that a connection the server has closed yields an
// error instead of SIGPIPE, which would end the process.
core::Result<void> Connection::send(std::string_view bytes) {
  std::string_view left = bytes;
  while (!left.empty()) {
    // The kernel may accept only part of the bytes, so the loop goes on with the rest.
    // MSG_NOSIGNAL turns the signal for a closed peer into an EPIPE error.
    ssize_t written = ::send(context_->fd, left.data(), left.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      // On a blocking socket these codes mean that the send time-out ran out.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return std::unexpected(timedOut());
      broken_ = true;
      return core::fail(std::string("write: ") + std::strerror(errno));
    }
    left.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Returns one complete reply, which the caller must free.
core::Result<void*> Connection::receive() {
  for (;;) {
    void* reply = nullptr;
    // Buffered data is tried first: the answers to AUTH and SELECT can arrive in one read, and
    // waiting on the socket for the second would then block.
    if (redisGetReplyFromReader(context_, &reply) != REDIS_OK) {
      return std::unexpected(ioError("read"));
    }
    // A null reply with REDIS_OK means the buffer holds no complete answer yet, so more is read.
    if (reply) return reply;
    if (redisBufferRead(context_) != REDIS_OK) {
      if (context_->err == REDIS_ERR_IO && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return std::unexpected(timedOut());
      }
      return std::unexpected(ioError("read"));
    }
  }
}

core::Error Connection::ioError(std::string_view what) {
  broken_ = true;
  return core::Error{std::string(what) + ": " + context_->errstr};
}

// The late answer may still arrive and would be taken for that of the next command, hence the
// broken mark.
core::Error Connection::timedOut() {
  broken_ = true;
  return core::Error{"timed out"};
}

}  // namespace velbrook::redis
