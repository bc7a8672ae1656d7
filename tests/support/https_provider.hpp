#pragma once

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_pki.hpp"

namespace velbrook::test {

// One request as the fake provider received it.
struct ProviderHit {
  std::string method;
  std::string target;
  std::string authorization;
  std::string contentType;
  std::string accept;
  std::string body{};
};

struct CannedReply {
  unsigned status = 200;
  std::string body{};
  // Read the request and never answer, holding the connection open.
  bool silent = false;
};

// An HTTPS server on a free loopback port presenting the test PKI's certificate, answering each
// path with canned JSON replies. It stands in for an OAuth provider.
class HttpsProvider {
 public:
  explicit HttpsProvider(const mailer::test::TestPki& pki);
  ~HttpsProvider();
  HttpsProvider(const HttpsProvider&) = delete;
  HttpsProvider& operator=(const HttpsProvider&) = delete;

  // The replies for a path (without query), used in order; the last one repeats. Other paths
  // answer 404.
  void answer(const std::string& path, std::vector<CannedReply> replies);

  // "https://127.0.0.1:<port>"
  std::string baseURL() const;

  std::vector<ProviderHit> hits() const;

 private:
  using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

  boost::asio::awaitable<void> acceptLoop();
  boost::asio::awaitable<void> session(boost::asio::ip::tcp::socket socket);
  CannedReply replyFor(const std::string& path);

  boost::asio::io_context io_;
  boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_server};
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<CannedReply>> replies_;
  std::map<std::string, std::size_t> served_;
  std::vector<ProviderHit> hits_;
  std::thread thread_;
};

}  // namespace velbrook::test
