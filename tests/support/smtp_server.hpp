#pragma once

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_pki.hpp"

namespace velbrook::mailer::test {

struct ServerOptions {
  const TestPki* pki = nullptr;  // the certificate the server presents
  bool implicitTls = false;      // TLS handshake right after accepting
  bool offerStartTls = false;
  bool offerAuth = false;
  // How long the server sits on the message before it answers the end of the data.
  std::chrono::milliseconds dataReplyDelay{0};
  // From the server's start to the end of its one session, whatever happens.
  std::chrono::seconds sessionLimit{10};
};

struct Command {
  std::string line;
  bool overTls = false;
};

struct Transcript {
  bool connected = false;
  std::vector<Command> commands;  // every command line in order (not the DATA content)
  std::string credentials;        // the decoded AUTH PLAIN response: authzid NUL user NUL password
  std::string data;               // the DATA content as it crossed the wire, before the final "."
  std::string endedBy;            // why the session stopped, when not by QUIT
};

// A minimal SMTP server on a free loopback port for one session (EHLO, HELO, STARTTLS, AUTH
// PLAIN, MAIL, RCPT, DATA, QUIT). It accepts every address and never takes longer than its
// session limit: then it drops the connection, so a stuck client fails instead of hanging the
// test.
class SmtpServer {
 public:
  explicit SmtpServer(ServerOptions options);
  ~SmtpServer();
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  unsigned short port() const { return port_; }

  // Waits for the session to end and returns what the server saw.
  Transcript finish();

  // Ends the session now, whether or not a client came, and returns what the server saw.
  Transcript stop();

 private:
  using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

  boost::asio::awaitable<void> session();
  boost::asio::awaitable<std::string> readLine();
  boost::asio::awaitable<void> write(std::string text);
  boost::asio::awaitable<void> handshake();
  boost::asio::awaitable<void> authenticate(const std::string& line);
  boost::asio::awaitable<void> receiveData();
  std::string ehloReply() const;

  ServerOptions options_;
  boost::asio::io_context io_;
  boost::asio::ssl::context tls_{boost::asio::ssl::context::tls_server};
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer deadline_;
  std::optional<Stream> stream_;
  bool secure_ = false;
  std::string buffer_;
  unsigned short port_ = 0;
  Transcript transcript_;
  std::thread thread_;
};

}  // namespace velbrook::mailer::test
