/*
 * Sends one mail per call through libcurl and counts the outcomes. A send reads the settings,
 * refuses incomplete settings or header values with line breaks, builds the message and hands it
 * to a blocking transfer. During the transfer libcurl calls back to pull message bytes and, when
 * credentials are used, to show each server reply to a watch that can stop the conversation. All
 * state of a transfer is local to the call; only the two counters are shared between sends.
 */
#include "pkg/mailer/mailer.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "pkg/curl/handles.hpp"
#include "pkg/mailer/auth_watch.hpp"
#include "pkg/mailer/config.hpp"
#include "pkg/mailer/message.hpp"
#include "pkg/mailer/transport.hpp"

namespace velbrook::mailer {

namespace {

using curl::Ptr;

// Called until it returns 0, which tells libcurl that the message is complete. The view shrinks
// from the front: 100 bytes with a 64-byte buffer go out as 64, 36 and then 0.
std::size_t readMessage(char* buffer, std::size_t size, std::size_t count, void* userdata) {
  auto* rest = static_cast<std::string_view*>(userdata);
  std::size_t length = std::min(size * count, rest->size());
  std::memcpy(buffer, rest->data(), length);
  rest->remove_prefix(length);
  return length;
}

// Returning fewer bytes than were handed over makes libcurl abort the transfer, which is how the
// watch's "stop" takes effect.
std::size_t watchReply(char* buffer, std::size_t size, std::size_t count, void* userdata) {
  auto* watch = static_cast<AuthOfferWatch*>(userdata);
  return watch->onReplyLine(std::string_view(buffer, size * count)) ? size * count : 0;
}

core::Result<Ptr<CURLU>> serverUrl(const Config& config, Security security) {
  Ptr<CURLU> url(curl_url());
  if (!url) return core::fail("send mail: out of memory");
  // A bare IPv6 address needs brackets inside a URL.
  std::string host = config.host;
  // "::1" becomes "[::1]", while an address already in brackets is left alone. front() is reached
  // only after a colon was found, so the host isn't empty there.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  const char* scheme = security == Security::Implicit ? "smtps" : "smtp";
  // The parts are set one by one, so curl checks each as a host or port and no text from the
  // settings is parsed as a whole URL.
  if (curl_url_set(url.get(), CURLUPART_SCHEME, scheme, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, config.port.c_str(), 0) != CURLUE_OK) {
    return core::fail("send mail: invalid server address");
  }
  return url;
}

curl_usessl startTlsLevel(Security security) {
  switch (security) {
    case Security::Implicit:
      // With smtps the connection is encrypted from its first byte, so there is nothing left to
      // upgrade.
      return CURLUSESSL_NONE;
    case Security::Required:
      return CURLUSESSL_ALL;
    case Security::Opportunistic:
      // TRY goes on in plain text when the server offers no STARTTLS, whereas ALL above fails the
      // send.
      return CURLUSESSL_TRY;
  }
  // Reached only for a value outside the enumerators; it falls to the strictest level.
  return CURLUSESSL_ALL;
}

core::Result<void> deliver(const Config& config, const std::string& to, std::string_view message) {
  curl::initOnce();
  Transport transport = planTransport(config);
  core::Result<Ptr<CURLU>> url = serverUrl(config, transport.security);
  if (!url) return std::unexpected(url.error());
  Ptr<CURL> curl(curl_easy_init());
  Ptr<curl_slist> recipients(curl_slist_append(nullptr, to.c_str()));
  if (!curl || !recipients) return core::fail("send mail: out of memory");

  // libcurl keeps pointers to this buffer, the view, the watch, the URL handle and the recipient
  // list without copying them, so all must live until curl_easy_perform returns.
  char errorText[CURL_ERROR_SIZE] = {};
  std::string_view rest = message;
  AuthOfferWatch watch(transport.security == Security::Implicit,
                       transport.security != Security::Implicit);
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_CURLU, url->get());
  // Limits the handle to the two mail schemes, whatever else libcurl was built with.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // several threads send.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The overall limit alone is not checked while libcurl waits for the reply to the end of the
  // data; the per-reply limit is.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(config.timeout.count()));
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(config.timeout.count()));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(startTlsLevel(transport.security)));
  // Peer and host verification stay at libcurl's defaults (on); this only adds trusted roots.
  if (!config.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, config.caFile.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, config.from.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, readMessage);
  curl_easy_setopt(h, CURLOPT_READDATA, &rest);
  // Without credentials the watch is never fed, so a server that offers no AUTH is then acceptable
  // and refused() stays false.
  if (transport.authenticate) {
    curl_easy_setopt(h, CURLOPT_USERNAME, config.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, config.password.c_str());
    curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
    // Sends the credentials along with the AUTH command instead of waiting for the server's
    // prompt.
    curl_easy_setopt(h, CURLOPT_SASL_IR, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, watchReply);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &watch);
  }

  CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) return {};
  // Must come before the general message: a stop by the watch reaches us only as a failed write,
  // which would hide the real reason.
  if (watch.refused()) return core::fail("send mail: server offers no authentication");
  // The buffer holds the more specific text but may stay empty, in which case the code's generic
  // description is used.
  std::string detail = errorText[0] ? errorText : curl_easy_strerror(code);
  return core::fail("send mail: " + detail);
}

}  // namespace

core::Result<void> Mailer::send(const std::string& to, const std::string& subject,
                                const std::string& body) const {
  // Every result of transmit is counted once, so a send refused for its settings counts as failed
  // too. Relaxed order is enough, as no other data depends on the counters.
  core::Result<void> sent = transmit(to, subject, body);
  (sent ? sent_ : failed_).fetch_add(1, std::memory_order_relaxed);
  return sent;
}

Mailer::Counts Mailer::counts() const {
  // These are two separate loads, so a send finishing between them may show in one figure and not
  // in the other.
  return {sent_.load(std::memory_order_relaxed), failed_.load(std::memory_order_relaxed)};
}

core::Result<void> Mailer::transmit(const std::string& to, const std::string& subject,
                                    const std::string& body) const {
  // Read once and passed on, so the checks, the message and the transfer all work with the same
  // settings.
  Config config = readConfig();
  if (config.host.empty() || config.port.empty() || config.from.empty()) {
    return core::fail("email configuration is incomplete");
  }
  // Header values are written as given; a line break in one would forge further headers.
  if (hasLineBreak(config.from) || hasLineBreak(to) || hasLineBreak(subject)) {
    return core::fail("send mail: header value contains a line break");
  }
  // The built message is a temporary that lives until deliver returns, so the view passed to it
  // stays valid for the whole transfer.
  return deliver(config, to, withCrlfLineEnds(buildMessage(config.from, to, subject, body)));
}

}  // namespace velbrook::mailer
