#include "web/raw_exchange.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <expected>

#include "web/engine.hpp"
#include "web/exchange.hpp"

namespace velbrook::web {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// The next complete request at the front of `rest`, which then holds what follows it; the
// reading error when there is none (partial_message: it is incomplete and no more bytes come).
std::expected<Message, beast::error_code> nextRequest(std::string_view& rest) {
  http::request_parser<http::string_body> parser;
  parser.body_limit(kBodyLimit);
  parser.eager(true);
  while (!parser.is_done()) {
    beast::error_code ec;
    std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    rest.remove_prefix(used);
    if (ec && ec != http::error::need_more) return std::unexpected(ec);
    if (used == 0) return std::unexpected(http::error::partial_message);
  }
  return parser.release();
}

}  // namespace

std::string serveRaw(const Engine& engine, std::string_view bytes, std::string_view peer) {
  std::string written;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    auto message = nextRequest(rest);
    if (!message) {
      written += rejectionText(message.error());
      break;
    }
    bool keepAlive = message->keep_alive();
    Context ctx(requestFrom(std::move(*message), std::string(peer)), engine.trustedProxies());
    engine.serve(ctx);
    AnswerText answer = answerText(ctx, keepAlive);
    written.append(answer.head).append(answer.body);
    if (!keepAlive) break;
  }
  return written;
}

}  // namespace velbrook::web
