#include "web/server.hpp"

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/limits.hpp"
#include "core/workers.hpp"
#include "web/engine.hpp"
#include "web/exchange.hpp"
#include "web/recovery.hpp"
#include "web/worker_pool.hpp"

namespace velbrook::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// After the server decides to close, it reads and drops what the client still sends for a
// short while, so the client sees the answer instead of a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 1024 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr std::size_t kFirstRead = 4096;
constexpr std::string_view kBusyBody = R"({"error":"server is busy"})";

std::string addressText(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  }
  return address.to_string();
}

// "address already in use", as network errors are usually worded in logs.
std::string errorText(const beast::error_code& ec) {
  std::string text = ec.message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Many keep-alive connections need many descriptors: use all that the hard limit allows.
void raiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

namespace {
class Session;
}  // namespace

struct Server::State {
  State(const Engine& owner, const ServerLimits& bounds)
      : engine(owner), limits(bounds), workers(core::workerThreads(), bounds.queueLimit) {}

  void accept();
  void enter(Session* session);
  void leave(Session* session);

  const Engine& engine;
  const ServerLimits limits;
  // The open connections, so that a shutdown can reach the idle ones. Declared before the I/O
  // context: connections still owned by its handlers leave while it is destroyed.
  std::mutex sessionsMutex;
  std::condition_variable sessionsEnded;
  std::unordered_set<Session*> sessions;
  std::atomic<bool> stopping{false};

  asio::io_context io;
  // The I/O threads keep running after the listener closed: answers of requests still on the
  // workers are written through them.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  // Accepting, its retry timer and the shutdown's closing of the acceptor take turns here.
  asio::strand<asio::io_context::executor_type> acceptStrand{io.get_executor()};
  tcp::acceptor acceptor{acceptStrand};
  asio::steady_timer retry{acceptStrand};
  WorkerPool workers;
  std::vector<std::thread> threads;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::State& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)) {}
  ~Session() {
    if (entered_) server_.leave(this);
  }

  void start() {
    beast::error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);
    // Workers write answers straight to the socket and must never block on a slow reader.
    stream_.socket().non_blocking(true, ec);
    tcp::endpoint peer = stream_.socket().remote_endpoint(ec);
    if (ec) return;
    peer_ = addressText(peer.address());
    server_.enter(this);
    entered_ = true;
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->awaitRequest(); });
  }

  asio::any_io_executor executor() { return stream_.get_executor(); }

  // On the connection's strand, once the server stops: a connection between requests closes
  // now; one with a request under way closes after its answer.
  void stop() { closeIdle(); }

 private:
  // Whether the connection waits for its next request. The wait may begin on a worker (after
  // it wrote the answer) while a stop arrives on the strand: whoever moves Idle to Closing
  // closes, and the read's completion backs off once that happened.
  enum class Phase { Busy, Starting, Idle, Closing };

  // Between requests the connection may stay idle for the idle limit; the header limit runs
  // from the first byte of the next request.
  void awaitRequest() {
    if (server_.stopping.load()) return close();
    if (buffer_.size() > 0) return readHeader();
    phase_.store(Phase::Starting, std::memory_order_relaxed);
    stream_.expires_after(server_.limits.idleTimeout);
    stream_.async_read_some(buffer_.prepare(kFirstRead),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (self->phase_.exchange(Phase::Busy) == Phase::Closing) return;
                              self->buffer_.commit(n);
                              if (ec) return self->close();
                              self->readHeader();
                            });
    // A stop that came while the read was being started found nothing to close: act on it here.
    Phase starting = Phase::Starting;
    if (phase_.compare_exchange_strong(starting, Phase::Idle) && server_.stopping.load()) {
      closeIdle();
    }
  }

  void closeIdle() {
    Phase idle = Phase::Idle;
    if (phase_.compare_exchange_strong(idle, Phase::Closing)) close();
  }

  void readHeader() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    // The whole header usually came with the first read: parse it now, without the round of
    // asynchronous steps that reading it would take.
    beast::error_code ec;
    buffer_.consume(parser_->put(buffer_.data(), ec));
    if (ec && ec != http::error::need_more) return fail(ec);
    if (parser_->is_header_done()) return onHeader({});
    stream_.expires_after(server_.limits.headerTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return fail(ec);
    if (parser_->is_done()) return dispatch();
    stream_.expires_after(server_.limits.idleTimeout);
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) return self->close();
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->fail(ec);
                       self->dispatch();
                     });
  }

  void dispatch() {
    Message message = parser_->release();
    parser_.reset();
    keepAlive_ = message.keep_alive();
    context_ = std::make_unique<Context>(requestFrom(std::move(message), peer_),
                                         server_.engine.trustedProxies());
    if (!server_.workers.post([self = shared_from_this()] { self->handle(); })) answerBusy();
  }

  // Every worker is taken and the queue is full: answer at once rather than keep the client
  // waiting behind work that may be stuck.
  void answerBusy() {
    context_->respond(503, "application/json; charset=utf-8", std::string(kBusyBody));
    context_->setHeader("Retry-After", "1");
    buildResponse();
    writeNow();
  }

  // On a worker thread; the connection waits meanwhile, so nothing else touches it.
  void handle() {
    try {
      server_.engine.serve(*context_);
      buildResponse();
    } catch (...) {
      // Nothing sensible can be written for an answer that could not even be put together.
      asio::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
      return;
    }
    writeNow();
  }

  // Still on the worker: writes what the socket takes at once, which is usually the whole
  // answer, so the connection goes back to reading without a hand-over to an I/O thread. The
  // rest of a large answer to a slow reader is written asynchronously on the strand.
  void writeNow() {
    beast::error_code ec;
    tcp::socket& socket = stream_.socket();
    while (!ec && beast::buffer_bytes(*unsent_) > 0) {
      std::size_t n = socket.write_some(*unsent_, ec);
      unsent_->consume(n);
    }
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      return asio::post(stream_.get_executor(), [self = shared_from_this()] { self->write(); });
    }
    onWrite(ec);
  }

  void buildResponse() {
    // A stopping server tells the client this is the connection's last answer.
    answerKeepAlive_ = keepAlive_ && !server_.stopping.load(std::memory_order_relaxed);
    answer_ = answerText(*context_, answerKeepAlive_);
    unsent_.emplace(Buffers{asio::buffer(answer_.head),
                            asio::buffer(answer_.body.data(), answer_.body.size())});
  }

  void write() {
    stream_.expires_after(server_.limits.idleTimeout);
    asio::async_write(
        stream_, *unsent_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
  }

  void onWrite(beast::error_code ec) {
    unsent_.reset();
    if (ec) {
      if (ec == asio::error::broken_pipe || ec == asio::error::connection_reset) {
        reportBrokenConnection(*context_, ec.message());
      }
      return close();
    }
    bool again = answerKeepAlive_ && !server_.stopping.load(std::memory_order_relaxed);
    context_.reset();
    answer_ = {};
    if (!again) return linger();
    awaitRequest();
  }

  void fail(beast::error_code ec) {
    rejection_ = rejectionText(ec);
    if (rejection_.empty()) return close();
    reject();
  }

  // Writes rejection_, then closes.
  void reject() {
    stream_.expires_after(server_.limits.idleTimeout);
    asio::async_write(stream_, asio::buffer(rejection_),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        self->linger();
                      });
  }

  void linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    stream_.expires_after(kLingerTime);
    lingerBuffer_.resize(4096);
    discard();
  }

  void discard() {
    stream_.async_read_some(asio::buffer(lingerBuffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->discarded_ += n;
                              if (ec || self->discarded_ > kLingerBytes) return self->close();
                              self->discard();
                            });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().close(ec);
  }

  Server::State& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string peer_;
  bool entered_ = false;
  std::atomic<Phase> phase_{Phase::Busy};
  std::optional<http::request_parser<http::string_body>> parser_;
  bool keepAlive_ = false;
  std::unique_ptr<Context> context_;
  // The answer being written: its head, and what of it and the body is still to go.
  using Buffers = std::array<asio::const_buffer, 2>;
  AnswerText answer_;
  bool answerKeepAlive_ = false;
  std::optional<beast::buffers_suffix<Buffers>> unsent_;
  std::string rejection_;
  std::vector<char> lingerBuffer_;
  std::size_t discarded_ = 0;
};

}  // namespace

void Server::State::accept() {
  acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open() || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: wait a little instead of spinning.
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](beast::error_code waitError) {
        if (!waitError) accept();
      });
      return;
    }
    std::make_shared<Session>(*this, std::move(socket))->start();
    accept();
  });
}

void Server::State::enter(Session* session) {
  std::lock_guard lock(sessionsMutex);
  sessions.insert(session);
}

void Server::State::leave(Session* session) {
  std::lock_guard lock(sessionsMutex);
  sessions.erase(session);
  if (sessions.empty()) sessionsEnded.notify_all();
}

ServerLimits ServerLimits::fromEnvironment() {
  ServerLimits defaults;
  ServerLimits limits;
  limits.headerTimeout = core::envSeconds("HTTP_HEADER_TIMEOUT_SECONDS", defaults.headerTimeout);
  limits.idleTimeout = core::envSeconds("HTTP_IDLE_TIMEOUT_SECONDS", defaults.idleTimeout);
  limits.queueLimit = core::envCount("HTTP_QUEUE_LIMIT", defaults.queueLimit, 1'000'000);
  return limits;
}

Server::Server(const Engine& engine, const ServerLimits& limits)
    : state_(std::make_unique<State>(engine, limits)) {}

Server::~Server() {
  state_->io.stop();
  for (std::thread& thread : state_->threads)
    thread.join();
}

core::Result<std::uint16_t> Server::listen(const std::string& address) {
  auto failure = [&](std::string_view what) {
    return core::fail("listen tcp " + address + ": " + std::string(what));
  };
  std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return failure("missing port in address");
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  std::string_view portText = std::string_view(address).substr(colon + 1);
  std::uint16_t port = 0;
  auto [end, parseError] =
      std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || parseError != std::errc() || end != portText.data() + portText.size()) {
    return failure("invalid port");
  }

  raiseFileLimit();
  tcp::acceptor& acceptor = state_->acceptor;
  beast::error_code ec;
  tcp::endpoint endpoint;
  if (host.empty()) {
    // Both IPv4 and IPv6 where the system has IPv6, else IPv4 only.
    endpoint = tcp::endpoint(tcp::v6(), port);
    acceptor.open(tcp::v6(), ec);
    if (!ec) acceptor.set_option(asio::ip::v6_only(false), ec);
    if (ec) {
      acceptor.close(ec);
      endpoint = tcp::endpoint(tcp::v4(), port);
      acceptor.open(tcp::v4(), ec);
    }
  } else {
    asio::ip::address ip = asio::ip::make_address(host, ec);
    if (ec) return failure("invalid IP address " + host);
    endpoint = tcp::endpoint(ip, port);
    acceptor.open(endpoint.protocol(), ec);
  }
  if (ec) return failure("socket: " + errorText(ec));
  acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  acceptor.bind(endpoint, ec);
  if (ec) return failure("bind: " + errorText(ec));
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return failure("listen: " + errorText(ec));
  std::uint16_t bound = acceptor.local_endpoint(ec).port();

  state_->accept();
  // Reading and parsing are cheap next to the handlers, which run on the workers and write
  // their own answers: one I/O thread keeps up, and saves the hand-overs between I/O threads.
  state_->threads.emplace_back([state = state_.get()] { state->io.run(); });
  return bound;
}

WorkerPool::Stats Server::workerStats() {
  return state_->workers.stats();
}

bool Server::shutdown(std::chrono::milliseconds drain) {
  auto deadline = std::chrono::steady_clock::now() + drain;
  State& state = *state_;
  state.stopping.store(true);
  asio::post(state.acceptStrand, [&state] {
    beast::error_code ec;
    state.acceptor.close(ec);
    state.retry.cancel();
  });
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(state.sessionsMutex);
    open.reserve(state.sessions.size());
    for (Session* session : state.sessions) {
      // A session whose last owner is gone is already on its way out: its destructor waits
      // for this lock.
      if (auto alive = session->weak_from_this().lock()) open.push_back(std::move(alive));
    }
  }
  // Each hears of the stop on its own strand.
  for (std::shared_ptr<Session>& session : open) {
    asio::post(session->executor(), [session] { session->stop(); });
  }
  open.clear();
  std::unique_lock lock(state.sessionsMutex);
  return state.sessionsEnded.wait_until(lock, deadline, [&] { return state.sessions.empty(); });
}

}  // namespace velbrook::web
