/*
 * Plays the server side of one SMTP conversation on a background thread and records what the
 * client sent. The constructor opens the listener, arms the deadline timer and queues the
 * session() coroutine, then starts the thread that runs io_. session() reads a line, picks a
 * branch by its verb and answers through write(); handshake() moves later reads and writes to TLS
 * by setting secure_. The io thread fills transcript_, and callers get it from finish() or stop(),
 * which join that thread first.
 */
#include "support/smtp_server.hpp"

#include <openssl/evp.h>

#include <chrono>

#include "core/text.hpp"

namespace velbrook::mailer::test {

namespace asio = boost::asio;
using asio::use_awaitable;
using asio::ip::tcp;

namespace {

// EVP_DecodeBlock counts the zero bytes that padding decodes to, so one byte per trailing '=' is
// cut off afterwards. "AGEAYg==" gives 6 bytes, less 2 for the padding, which leaves the 4 bytes
// NUL a NUL b.
std::string decodeBase64(std::string_view text) {
  std::string out(text.size() * 3 / 4 + 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()),
                               static_cast<int>(text.size()));
  if (length < 0) return "<bad base64>";
  std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

std::string verbOf(std::string_view line) {
  return core::toLower(line.substr(0, line.find(' ')));
}

}  // namespace

SmtpServer::SmtpServer(ServerOptions options)
    : options_(options),
      acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      deadline_(io_, options.sessionLimit) {
  port_ = acceptor_.local_endpoint().port();
  if (options_.pki) {
    tls_.use_certificate_chain(asio::buffer(options_.pki->serverCertificate));
    tls_.use_private_key(asio::buffer(options_.pki->serverKey), asio::ssl::context::pem);
  }
  // Closing the sockets makes the pending accept, read or write fail, and that exception ends
  // session(). A cancelled timer arrives here with an error set and must close nothing.
  deadline_.async_wait([this](boost::system::error_code error) {
    if (error) return;
    acceptor_.close();
    if (stream_) stream_->lowest_layer().close();
  });
  asio::co_spawn(io_, session(), [this](std::exception_ptr failure) {
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        transcript_.endedBy = e.what();
      }
    }
    // A pending timer would keep io_.run() going, and finish() waiting, until the session limit.
    deadline_.cancel();
  });
  // Started last, once the timer and the session are queued, because run() returns at once when it
  // finds no work.
  thread_ = std::thread([this] { io_.run(); });
}

SmtpServer::~SmtpServer() {
  if (thread_.joinable()) {
    io_.stop();
    thread_.join();
  }
}

Transcript SmtpServer::finish() {
  // The join must come before the read of transcript_, which the io thread writes. A thread can be
  // joined once, so a test calls either finish() or stop(), one time.
  thread_.join();
  return transcript_;
}

Transcript SmtpServer::stop() {
  // Posted because the acceptor and the stream are in use on the io thread.
  asio::post(io_, [this] {
    acceptor_.close();
    if (stream_) stream_->lowest_layer().close();
  });
  return finish();
}

asio::awaitable<std::string> SmtpServer::readLine() {
  auto buffer = asio::dynamic_buffer(buffer_);
  std::size_t length =
      secure_
          ? co_await asio::async_read_until(*stream_, buffer, "\r\n", use_awaitable)
          : co_await asio::async_read_until(stream_->next_layer(), buffer, "\r\n", use_awaitable);
  // One read can bring in more than a line. With "NOOP\r\nQUIT\r\n" buffered, length is 6, the
  // line is "NOOP" and "QUIT\r\n" stays for the next call.
  std::string line = buffer_.substr(0, length - 2);
  buffer_.erase(0, length);
  co_return line;
}

// Takes the text by value so that the coroutine owns the bytes while the write is pending;
// asio::buffer merely refers to them.
asio::awaitable<void> SmtpServer::write(std::string text) {
  if (secure_) {
    co_await asio::async_write(*stream_, asio::buffer(text), use_awaitable);
  } else {
    co_await asio::async_write(stream_->next_layer(), asio::buffer(text), use_awaitable);
  }
}

asio::awaitable<void> SmtpServer::handshake() {
  co_await stream_->async_handshake(asio::ssl::stream_base::server, use_awaitable);
  secure_ = true;
}

std::string SmtpServer::ehloReply() const {
  std::vector<std::string> lines = {"velbrook-test", "8BITMIME"};
  if (options_.offerStartTls && !secure_) lines.push_back("STARTTLS");
  if (options_.offerAuth) lines.push_back("AUTH PLAIN");
  std::string reply;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A hyphen after 250 says that more lines follow and a space marks the last one, so with both
    // options off the reply is "250-velbrook-test" and "250 8BITMIME".
    reply.append("250").append(i + 1 == lines.size() ? " " : "-").append(lines[i]).append("\r\n");
  }
  return reply;
}

asio::awaitable<void> SmtpServer::authenticate(const std::string& line) {
  std::vector<std::string_view> words = core::split(line, ' ');
  if (!options_.offerAuth || words.size() < 2 || core::toLower(words[1]) != "plain") {
    co_await write("504 5.5.4 mechanism not offered\r\n");
    co_return;
  }
  std::string response;
  // The client may send the response on the AUTH line itself or wait for the empty 334 challenge.
  // A response sent after the challenge is read here and so does not appear among the recorded
  // commands.
  if (words.size() >= 3) {
    response = std::string(words[2]);
  } else {
    co_await write("334 \r\n");
    response = co_await readLine();
  }
  transcript_.credentials = decodeBase64(response);
  co_await write("235 2.7.0 accepted\r\n");
}

asio::awaitable<void> SmtpServer::receiveData() {
  co_await write("354 end with <CRLF>.<CRLF>\r\n");
  for (std::string line = co_await readLine(); line != "."; line = co_await readLine()) {
    transcript_.data.append(line).append("\r\n");
  }
  if (options_.dataReplyDelay.count() > 0) {
    // An asynchronous wait leaves the io thread free, so the session deadline still fires during
    // the delay.
    asio::steady_timer pause(io_, options_.dataReplyDelay);
    co_await pause.async_wait(use_awaitable);
  }
  co_await write("250 2.0.0 queued\r\n");
}

asio::awaitable<void> SmtpServer::session() {
  tcp::socket socket = co_await acceptor_.async_accept(use_awaitable);
  transcript_.connected = true;
  stream_.emplace(std::move(socket), tls_);
  if (options_.implicitTls) co_await handshake();
  co_await write("220 velbrook-test ESMTP\r\n");
  while (true) {
    std::string line = co_await readLine();
    // Recorded before the command is handled, so STARTTLS itself is marked as sent in the clear.
    transcript_.commands.push_back(Command{line, secure_});
    std::string verb = verbOf(line);
    if (verb == "ehlo") {
      co_await write(ehloReply());
    } else if (verb == "helo" || verb == "mail" || verb == "rcpt" || verb == "rset" ||
               verb == "noop") {
      co_await write("250 2.0.0 ok\r\n");
    } else if (verb == "starttls" && options_.offerStartTls && !secure_) {
      // The go-ahead has to leave unencrypted; the client begins its handshake after reading it.
      co_await write("220 2.0.0 ready\r\n");
      co_await handshake();
    } else if (verb == "auth") {
      co_await authenticate(line);
    } else if (verb == "data") {
      co_await receiveData();
    } else if (verb == "quit") {
      co_await write("221 2.0.0 bye\r\n");
      co_return;
    } else {
      co_await write("502 5.5.1 not implemented\r\n");
    }
  }
}

}  // namespace velbrook::mailer::test
