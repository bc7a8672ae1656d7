#include "pkg/mailer/auth_watch.hpp"

#include "core/text.hpp"

namespace velbrook::mailer {

AuthOfferWatch::AuthOfferWatch(bool tlsFromStart, bool upgradesWhenOffered)
    : tls_(tlsFromStart), upgradesWhenOffered_(upgradesWhenOffered) {}

bool AuthOfferWatch::onReplyLine(std::string_view line) {
  if (authenticated_ || refused_) return !refused_;
  line = core::trimSpace(line);
  if (line.size() < 3) return true;
  std::string_view code = line.substr(0, 3);
  bool lastLine = line.size() == 3 || line[3] == ' ';
  if (code == "235") {
    authenticated_ = true;
    return true;
  }
  if (code == "220" && lastLine) {
    // The first 220 is the greeting; a second one accepts STARTTLS, after which EHLO is repeated.
    if (++readyReplies_ >= 2) tls_ = true;
    offersAuth_ = false;
    offersStartTls_ = false;
    return true;
  }
  if (code != "250") return true;
  // Before authentication, every 250 reply answers EHLO (or HELO); its lines after the first
  // name extensions, with an optional "=" in the old AUTH= form.
  std::string_view keyword = line.size() > 4 ? line.substr(4) : std::string_view();
  keyword = keyword.substr(0, keyword.find_first_of(" =\t"));
  if (core::equalsIgnoreCase(keyword, "AUTH")) offersAuth_ = true;
  if (core::equalsIgnoreCase(keyword, "STARTTLS")) offersStartTls_ = true;
  if (!lastLine) return true;
  bool upgradeComes = !tls_ && offersStartTls_ && upgradesWhenOffered_;
  if (!offersAuth_ && !upgradeComes) refused_ = true;
  offersAuth_ = false;
  offersStartTls_ = false;
  return !refused_;
}

}  // namespace velbrook::mailer
