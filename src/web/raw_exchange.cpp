#include "web/raw_exchange.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <optional>
#include <sstream>

#include "web/engine.hpp"

namespace velbrook::web {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr std::uint64_t kBodyLimit = 8 * 1024 * 1024;

using Message = http::request<http::string_body>;

// The next complete request at the front of `rest`, which then holds what follows it.
std::optional<Message> nextRequest(std::string_view& rest) {
  http::request_parser<http::string_body> parser;
  parser.body_limit(kBodyLimit);
  parser.eager(true);
  while (!parser.is_done()) {
    beast::error_code ec;
    std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    rest.remove_prefix(used);
    if (ec && ec != http::error::need_more) return std::nullopt;
    // No progress: the request is incomplete and no more bytes will come.
    if (used == 0) return std::nullopt;
  }
  return parser.release();
}

std::string answer(Context& ctx, bool keepAlive) {
  int status = ctx.status();
  if (status < 100 || status > 999) status = 500;
  http::response<http::string_body> response;
  response.version(ctx.httpVersion());
  response.result(static_cast<unsigned>(status));
  for (const Header& header : ctx.responseHeaders())
    response.insert(header.name, header.value);
  if (status >= 200 && status != 204 && status != 304) {
    response.body() = std::move(ctx.responseBody());
  }
  response.prepare_payload();
  // A HEAD answer announces the length of the body it leaves out.
  if (ctx.method() == "HEAD") response.body().clear();
  response.keep_alive(keepAlive);
  std::ostringstream text;
  text << response;
  return std::move(text).str();
}

}  // namespace

std::string serveRaw(const Engine& engine, std::string_view bytes, std::string_view peer) {
  std::string written;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    std::optional<Message> message = nextRequest(rest);
    if (!message) break;
    bool keepAlive = message->keep_alive();
    Request request;
    request.method = std::string(message->method_string());
    request.target = std::string(message->target());
    request.version = message->version();
    for (const auto& field : *message) {
      request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    }
    request.body = std::move(message->body());
    request.peer = std::string(peer);
    Context ctx(std::move(request), engine.trustedProxies());
    engine.serve(ctx);
    written += answer(ctx, keepAlive);
    if (!keepAlive) break;
  }
  return written;
}

}  // namespace velbrook::web
