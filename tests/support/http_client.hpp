#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velbrook::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 0;
  HeaderList headers;  // in arrival order
  std::string body;

  // The first value of the header (name case-insensitive); "" when absent.
  std::string header(std::string_view name) const;
  std::vector<std::string> headerValues(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  HeaderList headers;
  std::string body;
};

// A blocking HTTP/1.1 client for tests, talking to 127.0.0.1:port over one keep-alive
// connection, opened on first use. It never reconnects by itself: once the server closed the
// connection, the next send() fails, which is how tests see whether keep-alive held. Failures
// (including a 30 s silence) throw std::runtime_error.
class HttpClient {
 public:
  // From `sourceAddress` (say "127.0.0.2") when given, else from whatever the system picks.
  explicit HttpClient(std::uint16_t port, std::string sourceAddress = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpResponse send(const HttpRequest& request);
  HttpResponse get(std::string target, HeaderList headers = {});

  // Whether the server announced it would close the connection after the last answer.
  bool serverClosing() const { return serverClosing_; }

 private:
  struct Connection;
  std::uint16_t port_;
  std::string sourceAddress_;
  std::unique_ptr<Connection> connection_;
  bool serverClosing_ = false;
};

// One request on a connection of its own.
HttpResponse httpRequest(std::uint16_t port, const HttpRequest& request);

struct RawReply {
  std::string bytes;    // everything the server sent
  bool closed = false;  // the server closed the connection (else the wait timed out)
};

// Sends bytes as they are and reads until the server closes the connection or stays silent
// for `waitSeconds`.
RawReply sendRaw(std::uint16_t port, std::string_view bytes, int waitSeconds = 5);

}  // namespace velbrook::test
