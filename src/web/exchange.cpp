/*
 * Translates between Boost.Beast messages and the chain's own types. requestFrom() copies method,
 * target and fields out of a parsed message and takes over its body; answerText() turns a finished
 * context into head text plus a view of the body; rejectionText() writes a complete answer when
 * reading failed and there is no context to build from.
 */
#include "web/exchange.hpp"

#include <array>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>
#include <ctime>
#include <iterator>

#include "core/text.hpp"

namespace velbrook::web {

namespace http = boost::beast::http;

namespace {

// The Date header changes once a second: each thread formats it at most that often.
std::string_view httpDate() {
  // Starts at -1 so that a thread's first call formats. The returned view points at the thread's
  // buffer, which a later call may overwrite, so it has to be copied at once, as appendHeader()
  // does.
  thread_local std::time_t formattedAt = -1;
  thread_local std::array<char, 40> text{};
  thread_local std::size_t length = 0;
  std::time_t now = std::time(nullptr);
  if (now != formattedAt) {
    std::tm fields{};
    gmtime_r(&now, &fields);
    length = std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &fields);
    formattedAt = now;
  }
  return {text.data(), length};
}

void appendHeader(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

Request requestFrom(Message&& message, std::string peer) {
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.version = message.version();
  request.headers.reserve(static_cast<std::size_t>(std::distance(message.begin(), message.end())));
  for (const auto& field : message) {
    // Repeated names stay separate entries, which Context::header() joins later.
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  request.body = std::move(message.body());
  request.peer = std::move(peer);
  return request;
}

AnswerText answerText(const Context& ctx, bool keepAlive) {
  int status = ctx.status();
  // Keeps the status line at three digits: a status of 42 goes out as 500.
  if (status < 100 || status > 999) status = 500;
  const unsigned version = ctx.httpVersion();
  // Informational, 204 and 304 answers have no body and announce no length.
  const bool hasBody = status >= 200 && status != 204 && status != 304;
  const std::string& body = ctx.responseBody();

  AnswerText answer;
  std::string& head = answer.head;
  head.reserve(256);
  head.append("HTTP/");
  // The version is major times ten plus minor, so 11 is written as "1.1".
  core::appendNumber(head, version / 10);
  head.push_back('.');
  core::appendNumber(head, version % 10);
  head.push_back(' ');
  core::appendNumber(head, static_cast<unsigned>(status));
  head.push_back(' ');
  head.append(http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status))));
  head.append("\r\n");
  bool dated = false;
  for (const Header& header : ctx.responseHeaders()) {
    if (core::equalsIgnoreCase(header.name, "Content-Length") ||
        core::equalsIgnoreCase(header.name, "Connection")) {
      continue;
    }
    dated = dated || core::equalsIgnoreCase(header.name, "Date");
    appendHeader(head, header.name, header.value);
  }
  if (!dated) appendHeader(head, "Date", httpDate());
  if (hasBody) {
    head.append("Content-Length: ");
    core::appendNumber(head, body.size());
    head.append("\r\n");
  }
  // HTTP/1.1 keeps a connection unless told otherwise; HTTP/1.0 closes it unless told otherwise.
  if (version >= 11 && !keepAlive) head.append("Connection: close\r\n");
  if (version < 11 && keepAlive) head.append("Connection: keep-alive\r\n");
  head.append("\r\n");
  // A HEAD answer announces the length of the body it leaves out.
  if (hasBody && ctx.method() != "HEAD") answer.body = body;
  return answer;
}

std::string rejectionText(const boost::beast::error_code& ec) {
  namespace http = boost::beast::http;
  auto plain = [](int status, std::string_view reason) {
    // The same text serves as status line and body: for 413 it is "413 Request Entity Too Large",
    // with a Content-Length of 28.
    std::string body = std::to_string(status) + " " + std::string(reason);
    return "HTTP/1.1 " + body + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  };
  if (ec == http::error::body_limit) return plain(413, "Request Entity Too Large");
  if (ec == http::error::header_limit) return plain(431, "Request Header Fields Too Large");
  // Both codes belong to the category tested below, so this check must come first, or a request
  // that ended early would get a 400.
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return {};
  // Compares categories, not codes: other parser errors get 400, while socket errors belong to
  // another category and fall through to the empty answer.
  if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
    return plain(400, "Bad Request");
  }
  return {};
}

}  // namespace velbrook::web
