/*
 * Feeds server reply lines one at a time to an AuthOfferWatch and checks whether it calls for a
 * stop. False from onReplyLine is the signal to stop, and refused() gives the same verdict
 * afterwards.
 */
#include "pkg/mailer/auth_watch.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace velbrook::mailer {
namespace {

struct Case {
  const char* name;
  bool tlsFromStart;
  bool upgrades;
  std::vector<const char*> replies;
  bool refused;
};

// A dash after the code announces more lines and a space marks the last, so the verdict must wait
// for the "250 " line. If the client upgrades, an offer of STARTTLS puts the verdict off to the
// EHLO reply after the 220; if it does not, the first EHLO reply decides.
const Case kCases[] = {
    {"auth offered",
     false,
     true,
     {"220 hi\r\n", "250-host\r\n", "250 AUTH PLAIN LOGIN\r\n"},
     false},
    {"old auth= form", false, true, {"220 hi", "250-host", "250-AUTH=PLAIN", "250 SIZE 10"}, false},
    {"no auth", false, true, {"220 hi", "250-host", "250 8BITMIME"}, true},
    {"helo only", false, true, {"220 hi", "250 host"}, true},
    {"auth only after starttls",
     false,
     true,
     {"220 hi", "250-host", "250 STARTTLS", "220 go ahead", "250-host", "250 AUTH PLAIN"},
     false},
    {"no auth after starttls",
     false,
     true,
     {"220 hi", "250-host", "250 STARTTLS", "220 go ahead", "250-host", "250 SIZE 5"},
     true},
    {"starttls offered but never taken", true, false, {"220 hi", "250-host", "250 STARTTLS"}, true},
    {"multi-line greeting",
     false,
     true,
     {"220-hi", "220 there", "250-host", "250 AUTH PLAIN"},
     false},
    {"later replies after authenticating",
     false,
     true,
     {"220 hi", "250-host", "250 AUTH PLAIN", "235 ok", "250 sender ok", "250 rcpt ok"},
     false},
};

TEST(AuthOfferWatch, StopsOnlyWhenTheDecisiveEhloReplyLacksAuth) {
  for (const Case& c : kCases) {
    AuthOfferWatch watch(c.tlsFromStart, c.upgrades);
    bool stopped = false;
    // Once stopped, no further line is fed, as a caller would have ended the session.
    for (const char* line : c.replies)
      stopped = stopped || !watch.onReplyLine(line);
    EXPECT_EQ(stopped, c.refused) << c.name;
    EXPECT_EQ(watch.refused(), c.refused) << c.name;
  }
}

}  // namespace
}  // namespace velbrook::mailer
