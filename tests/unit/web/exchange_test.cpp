// The text of an answer: status line, the handler's headers, the length, the connection's fate.

#include "web/exchange.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "web/client_ip.hpp"

namespace velbrook::web {
namespace {

struct Case {
  const char* method;
  unsigned version;
  bool keepAlive;
  int status;
  Headers headers;
  std::string body;
  std::string head;  // "<date>" stands for the Date header the server adds
  std::string sentBody;
};

TEST(AnswerText, StatusHeadersLengthAndConnection) {
  const std::string date = "Date: <date>\r\n";
  const Case cases[] = {
      {"GET",
       11,
       true,
       200,
       {{"Content-Type", "text/plain"}, {"X-A", "1"}},
       "hi",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-A: 1\r\n" + date +
           "Content-Length: 2\r\n\r\n",
       "hi"},
      // A HEAD answer announces the length of the body it leaves out.
      {"HEAD",
       11,
       true,
       200,
       {},
       "hello",
       "HTTP/1.1 200 OK\r\n" + date + "Content-Length: 5\r\n\r\n",
       ""},
      // No body and no length where none may be.
      {"OPTIONS", 11, true, 204, {}, "", "HTTP/1.1 204 No Content\r\n" + date + "\r\n", ""},
      {"GET", 11, true, 304, {}, "stale", "HTTP/1.1 304 Not Modified\r\n" + date + "\r\n", ""},
      {"GET",
       11,
       true,
       200,
       {},
       "",
       "HTTP/1.1 200 OK\r\n" + date + "Content-Length: 0\r\n\r\n",
       ""},
      // The connection's fate in each version.
      {"GET",
       11,
       false,
       404,
       {},
       "x",
       "HTTP/1.1 404 Not Found\r\n" + date + "Content-Length: 1\r\nConnection: close\r\n\r\n",
       "x"},
      {"GET",
       10,
       true,
       200,
       {},
       "x",
       "HTTP/1.0 200 OK\r\n" + date + "Content-Length: 1\r\nConnection: keep-alive\r\n\r\n",
       "x"},
      {"GET",
       10,
       false,
       200,
       {},
       "x",
       "HTTP/1.0 200 OK\r\n" + date + "Content-Length: 1\r\n\r\n",
       "x"},
      // The server's own headers win over a handler's; a handler's Date stays where it was set.
      {"GET",
       11,
       true,
       201,
       {{"content-length", "99"}, {"Date", "handler-made"}, {"Connection", "x"}},
       "ab",
       "HTTP/1.1 201 Created\r\nDate: handler-made\r\nContent-Length: "
       "2\r\n\r\n",
       "ab"},
      // A status outside the three digits is a server fault.
      {"GET",
       11,
       true,
       42,
       {},
       "",
       "HTTP/1.1 500 Internal Server Error\r\n" + date + "Content-Length: 0\r\n\r\n",
       ""},
  };
  const std::regex serverDate(
      R"(Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d [A-Z][a-z][a-z] \d{4} \d\d:\d\d:\d\d GMT\r\n)");
  TrustedProxies none;
  for (const Case& c : cases) {
    Request request;
    request.method = c.method;
    request.target = "/";
    request.version = c.version;
    Context ctx(std::move(request), none);
    ctx.respond(c.status, "", c.body);
    for (const Header& header : c.headers)
      ctx.addHeader(header.name, header.value);
    AnswerText answer = answerText(ctx, c.keepAlive);
    std::string head = std::regex_replace(answer.head, serverDate, "Date: <date>\r\n");
    EXPECT_EQ(head, c.head) << c.method << ' ' << c.status;
    EXPECT_EQ(answer.body, c.sentBody) << c.method << ' ' << c.status;
  }
}

}  // namespace
}  // namespace velbrook::web
