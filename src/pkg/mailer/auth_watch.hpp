#pragma once

#include <string_view>

namespace velbrook::mailer {

// libcurl authenticates only when the server's EHLO reply offers AUTH, and otherwise goes on to
// MAIL FROM without it. A send that was given credentials must fail instead, so it feeds the
// server's reply lines (libcurl hands them to the header callback) to this watch, which says
// stop at the end of the last EHLO reply before authentication when that reply offers no AUTH.
class AuthOfferWatch {
 public:
  // `tlsFromStart`: implicit TLS. `upgradesWhenOffered`: STARTTLS is taken when the server offers
  // it, in which case a later EHLO reply is the one that counts.
  AuthOfferWatch(bool tlsFromStart, bool upgradesWhenOffered);

  // One server reply line, with or without its CRLF. False: stop the send here.
  bool onReplyLine(std::string_view line);

  bool refused() const { return refused_; }

 private:
  bool tls_;
  bool upgradesWhenOffered_;
  int readyReplies_ = 0;
  bool offersAuth_ = false;
  bool offersStartTls_ = false;
  bool authenticated_ = false;
  bool refused_ = false;
};

}  // namespace velbrook::mailer
