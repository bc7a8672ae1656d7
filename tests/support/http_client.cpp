/*
 * A blocking HTTP/1.1 client and a raw byte sender for loopback servers, built on asynchronous
 * Beast operations because the expiry of a tcp_stream bounds only those. Each operation is started
 * and its io_context run until it finishes, so callers see plain sequential calls. HttpClient
 * connects on the first send and keeps the connection for later ones; connect, write and read
 * failures in send become std::runtime_error.
 */
#include "support/http_client.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <stdexcept>

namespace velbrook::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kTimeout = std::chrono::seconds(30);

// Runs one asynchronous operation on the stream to its end; the stream's expiry bounds it.
template <class Start>
beast::error_code await(asio::io_context& io, Start start) {
  beast::error_code result;
  // Completion handlers differ in what follows the error code, such as a byte count or nothing;
  // the trailing pack accepts and drops it.
  start([&result](beast::error_code ec, auto&&...) { result = ec; });
  // A finished run leaves the io_context stopped. Without the restart, the next run would return
  // at once and result would still read as success.
  io.restart();
  io.run();
  return result;
}

// From `source` when it is not empty (another loopback address, to look like another client).
beast::error_code connectLoopback(asio::io_context& io, beast::tcp_stream& stream,
                                  std::uint16_t port, const std::string& source = {}) {
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  // The socket must be open before it can be bound, and bound before it connects. Port 0 lets the
  // system choose a free one.
  if (!source.empty()) {
    beast::error_code ec;
    tcp::socket& socket = stream.socket();
    socket.open(tcp::v4(), ec);
    if (!ec) socket.bind(tcp::endpoint(asio::ip::make_address_v4(source, ec), 0), ec);
    if (ec) return ec;
  }
  return await(io, [&](auto done) { stream.async_connect(endpoint, done); });
}

}  // namespace

// Gives the first match, ignoring case. An absent header and an empty one both give "", which
// hasHeader tells apart.
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return {};
}

std::vector<std::string> HttpResponse::headerValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) values.push_back(value);
  }
  return values;
}

bool HttpResponse::hasHeader(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return true;
  }
  return false;
}

// io comes first because the stream is built on it and must be destroyed before it. The buffer
// lives as long as the connection, since a read may take in bytes beyond the current answer.
struct HttpClient::Connection {
  asio::io_context io;
  beast::tcp_stream stream{io};
  beast::flat_buffer buffer;
};

HttpClient::HttpClient(std::uint16_t port, std::string sourceAddress)
    : port_(port), sourceAddress_(std::move(sourceAddress)) {}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::send(const HttpRequest& request) {
  if (!connection_) {
    connection_ = std::make_unique<Connection>();
    connection_->stream.expires_after(kTimeout);
    if (beast::error_code ec =
            connectLoopback(connection_->io, connection_->stream, port_, sourceAddress_)) {
      // Dropped so that the next send starts with a new connection, not the failed one.
      connection_.reset();
      throw std::runtime_error("http client: connect: " + ec.message());
    }
  }
  Connection& c = *connection_;
  http::request<http::string_body> message;
  message.method_string(request.method);
  message.target(request.target);
  message.version(11);
  message.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
  // insert keeps repeated names as separate fields, where set would leave only the last.
  for (const auto& [name, value] : request.headers)
    message.insert(name, value);
  message.body() = request.body;
  // prepare_payload derives Content-Length from the body, so the body is set first. An empty POST
  // or PUT still announces a length of 0.
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
      request.method == "PATCH") {
    message.prepare_payload();
  }

  // Replaces the deadline of the connect or the previous send; the write and the read share these
  // 30 seconds.
  c.stream.expires_after(kTimeout);
  if (beast::error_code ec =
          await(c.io, [&](auto done) { http::async_write(c.stream, message, done); })) {
    throw std::runtime_error("http client: write: " + ec.message());
  }
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  // An answer to HEAD may announce a length but carries no body; without the skip, the read would
  // wait for bytes that never come.
  parser.skip(request.method == "HEAD");
  if (beast::error_code ec =
          await(c.io, [&](auto done) { http::async_read(c.stream, c.buffer, parser, done); })) {
    throw std::runtime_error("http client: read: " + ec.message());
  }

  const auto& answer = parser.get();
  serverClosing_ = !answer.keep_alive();
  HttpResponse response;
  response.status = static_cast<int>(answer.result_int());
  for (const auto& field : answer) {
    response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  response.body = answer.body();
  return response;
}

HttpResponse HttpClient::get(std::string target, HeaderList headers) {
  return send(HttpRequest{"GET", std::move(target), std::move(headers), {}});
}

HttpResponse httpRequest(std::uint16_t port, const HttpRequest& request) {
  HttpClient client(port);
  return client.send(request);
}

// One deadline covers connecting, writing and all reads. If it passes while reading, the bytes so
// far are returned with closed left unset by this function; connect and write failures throw.
RawReply sendRaw(std::uint16_t port, std::string_view bytes, int waitSeconds) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(waitSeconds));
  if (beast::error_code ec = connectLoopback(io, stream, port)) {
    throw std::runtime_error("raw send: connect: " + ec.message());
  }
  asio::const_buffer out(bytes.data(), bytes.size());
  if (beast::error_code ec = await(io, [&](auto done) { asio::async_write(stream, out, done); })) {
    throw std::runtime_error("raw send: write: " + ec.message());
  }
  RawReply reply;
  char chunk[4096];
  while (true) {
    std::size_t got = 0;
    beast::error_code ec = await(io, [&](auto done) {
      // await drops the byte count, so this handler stores it before passing the error on.
      stream.async_read_some(asio::buffer(chunk), [&, done](beast::error_code e, std::size_t n) {
        got = n;
        done(e);
      });
    });
    // Appended before the error is looked at, so bytes that arrive together with an error are
    // kept.
    reply.bytes.append(chunk, got);
    if (ec == asio::error::eof || ec == asio::error::connection_reset) reply.closed = true;
    if (ec) return reply;
  }
}

}  // namespace velbrook::test
