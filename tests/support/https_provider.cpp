/*
 * Runs a TLS server on one background thread while tests talk to it from their own. acceptLoop()
 * hands each accepted socket to a session() coroutine, which reads requests, records them and
 * picks an answer through replyFor(). The canned replies, their counters and the recorded hits are
 * shared between the threads, so they are touched only under mutex_. Call answer() before the
 * request that needs it, since a path without replies gets a 404.
 */
#include "support/https_provider.hpp"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

namespace velbrook::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::use_awaitable;
using asio::ip::tcp;

HttpsProvider::HttpsProvider(const mailer::test::TestPki& pki)
    : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  tls_.use_certificate_chain(asio::buffer(pki.serverCertificate));
  tls_.use_private_key(asio::buffer(pki.serverKey), asio::ssl::context::pem);
  // The loop is queued before the thread starts, because io_context::run() returns at once when it
  // has no work.
  asio::co_spawn(io_, acceptLoop(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

HttpsProvider::~HttpsProvider() {
  io_.stop();
  thread_.join();
}

void HttpsProvider::answer(const std::string& path, std::vector<CannedReply> replies) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(replies);
  served_[path] = 0;
}

std::string HttpsProvider::baseURL() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

std::vector<ProviderHit> HttpsProvider::hits() const {
  std::lock_guard lock(mutex_);
  return hits_;
}

CannedReply HttpsProvider::replyFor(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto found = replies_.find(path);
  if (found == replies_.end() || found->second.empty()) return CannedReply{404, "{}"};
  // With two replies, three requests read the indices 0, 1 and min(2, 1) = 1.
  std::size_t& count = served_[path];
  const CannedReply& reply = found->second[std::min(count, found->second.size() - 1)];
  ++count;
  return reply;
}

asio::awaitable<void> HttpsProvider::acceptLoop() {
  while (true) {
    tcp::socket socket = co_await acceptor_.async_accept(use_awaitable);
    asio::co_spawn(io_, session(std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> HttpsProvider::session(tcp::socket socket) {
  Stream stream(std::move(socket), tls_);
  co_await stream.async_handshake(asio::ssl::stream_base::server, use_awaitable);
  // The buffer outlives a single request, as one read can already take in bytes of the next. A
  // failed read throws, which ends this session alone.
  boost::beast::flat_buffer buffer;
  while (true) {
    http::request<http::string_body> request;
    co_await http::async_read(stream, buffer, request, use_awaitable);
    std::string target(request.target());
    {
      // The lock ends with this block because replyFor() takes the same non-recursive mutex. The
      // hit is stored before the answer goes out, so a client that has its answer finds it in
      // hits().
      std::lock_guard lock(mutex_);
      hits_.push_back(ProviderHit{std::string(request.method_string()), target,
                                  std::string(request[http::field::authorization]),
                                  std::string(request[http::field::content_type]),
                                  std::string(request[http::field::accept]), request.body()});
    }
    CannedReply reply = replyFor(target.substr(0, target.find('?')));
    if (reply.silent) {
      // Holds the connection until the server is destroyed.
      asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(1));
      co_await never.async_wait(use_awaitable);
      co_return;
    }
    http::response<http::string_body> response{static_cast<http::status>(reply.status),
                                               request.version()};
    response.set(http::field::content_type, "application/json");
    response.keep_alive(request.keep_alive());
    response.body() = reply.body;
    response.prepare_payload();
    co_await http::async_write(stream, response, use_awaitable);
    if (!request.keep_alive()) co_return;
  }
}

}  // namespace velbrook::test
