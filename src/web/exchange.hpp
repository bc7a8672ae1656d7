#pragma once

// What the server and its socket-free entry (serveRaw) share: the limit on a request body, the
// request taken over from the parser, the text of an answer, and the answer to a request that
// could not be read.

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "web/context.hpp"
#include "web/request.hpp"

namespace velbrook::web {

inline constexpr std::uint64_t kBodyLimit = 8 * 1024 * 1024;

using Message = boost::beast::http::request<boost::beast::http::string_body>;

// The parsed request as the chain sees it; the body is moved, not copied.
Request requestFrom(Message&& message, std::string peer);

// The status line and header block of the answer in `ctx`, and the body that follows them
// (held by `ctx`; empty for HEAD and for statuses that carry none). The server owns
// Content-Length and Connection: headers of those names set by a handler are left out. A Date
// header is added unless the handler set one.
struct AnswerText {
  std::string head;
  std::string_view body;
};
AnswerText answerText(const Context& ctx, bool keepAlive);

// The whole answer, which closes the connection, to a request whose reading failed with `ec`:
// 413 past the body limit, 431 past the header limit, 400 for anything else the parser refused.
// Empty when the request simply ended early or the connection failed: nothing is answered then.
std::string rejectionText(const boost::beast::error_code& ec);

}  // namespace velbrook::web
