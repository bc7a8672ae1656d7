/*
 * Checks the text and JSON forms of a request log entry, and the latency text used in the former.
 * The tests fill a RequestLogEntry by hand and compare the formatted line, so no engine is
 * involved. Times are printed in the local zone, which is why the tests either build them from
 * local fields or set the zone first.
 */
#include "web/request_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scoped_time_zone.hpp"

namespace velbrook::web {
namespace {

using std::chrono::nanoseconds;

TEST(RequestLogTest, LatencyIsCutAndWrittenLikeADuration) {
  // The larger the value, the coarser the cut, and digits are dropped, not rounded: 999,999,999 ns
  // gives 999.99ms and not 1s. Zeros at the end of the fraction go too, so 1.507 s is cut to 1.50
  // and written 1.5s, and 3605 s is cut to 3600 and written 1h0m0s.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0s"},
      {850, "850ns"},
      {12'345, "12.345µs"},
      {12'005, "12.005µs"},   // zeros that lead the fraction stay
      {1'000'000, "1ms"},     // not over a millisecond: kept whole
      {1'234'567, "1.23ms"},  // cut to 10 µs
      {999'999'999, "999.99ms"},
      {1'000'000'000, "1s"},
      {1'507'000'003, "1.5s"},  // cut to 10 ms
      {1'050'000'000, "1.05s"},
      {59'999'000'000, "59.99s"},
      {90'500'000'000, "1m30s"},  // cut to 10 s
      {3'605'000'000'000, "1h0m0s"},
  };
  for (const auto& [ns, text] : cases) {
    EXPECT_EQ(formatLatency(nanoseconds(ns)), text) << ns;
  }
}

class RequestLogLineTest : public ::testing::Test {
 protected:
  // Built from local fields, so the expected 10:00:00 holds in whatever zone the tests run.
  core::Time start = core::fromLocal(2026, 12, 15, 10, 0, 0, 0);
};

TEST_F(RequestLogLineTest, AlignsFieldsBetweenBars) {
  // The request id is set but has no place in the text line; only the JSON form carries it.
  RequestLogEntry entry{start, 200,    nanoseconds(1'234'567), "127.0.0.1", "GET", "/api/v1/me?x=1",
                        {},    "req-1"};
  EXPECT_EQ(formatRequestLogLine(entry, false),
            "[velbrook] 2026/12/15 - 10:00:00 | 200 |   1.23ms |       127.0.0.1 | GET     "
            "\"/api/v1/me?x=1\"\n");

  // The address has 19 characters and its field 15, so it is written whole and pushes the rest to
  // the right. The quote and the line break in the path are escaped, which keeps the path on one
  // line, and the errors follow on lines of their own, numbered from 1.
  std::vector<std::string> errors = {"first", "second"};
  RequestLogEntry wide{
      start, 404, nanoseconds(12'345), "2001:db8::1234:5678", "OPTIONS", "/a\"b\n", errors, ""};
  EXPECT_EQ(formatRequestLogLine(wide, false),
            "[velbrook] 2026/12/15 - 10:00:00 | 404 | 12.345µs | 2001:db8::1234:5678 | OPTIONS "
            "\"/a\\\"b\\n\"\nError #01: first\nError #02: second\n");
}

TEST_F(RequestLogLineTest, ColoursStatusAndMethodOnlyWhenAsked) {
  RequestLogEntry entry{start, 201, nanoseconds(5'000), "10.0.0.1", "POST", "/x", {}, ""};
  std::string plain = formatRequestLogLine(entry, false);
  std::string coloured = formatRequestLogLine(entry, true);
  EXPECT_EQ(plain.find('\033'), std::string::npos);
  // The colour covers the padded field up to the bar, blanks included, and is reset right after it
  // so that it does not run into the next field.
  EXPECT_NE(coloured.find("|\033[97;42m 201 \033[0m|"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("|\033[97;46m POST   \033[0m \"/x\""), std::string::npos) << coloured;
}

// Lines are many a second and their time is formatted once per second; a changed zone is still
// followed within that second.
TEST(RequestLogLine, TheTimeFollowsAChangedZone) {
  using namespace std::chrono;
  // sys_days counts in UTC, so this is 10:00 UTC whatever the zone is.
  const core::Time instant = sys_days(2026y / December / 15) + 10h;
  const std::pair<const char*, const char*> cases[] = {
      {"UTC0", "[velbrook] 2026/12/15 - 10:00:00 |"},
      {"TST-2", "[velbrook] 2026/12/15 - 12:00:00 |"},
      {"UTC0", "[velbrook] 2026/12/15 - 10:00:00 |"},
  };
  // The instant stays the same throughout, so a text kept by its second alone would repeat 10:00
  // in the second case. In a POSIX zone string the sign is reversed: TST-2 lies two hours ahead of
  // UTC, hence 12:00.
  for (const auto& [zone, start] : cases) {
    test::ScopedTimeZone scoped(zone);
    RequestLogEntry entry{instant, 200, nanoseconds(1'000), "127.0.0.1", "GET", "/", {}, ""};
    EXPECT_TRUE(formatRequestLogLine(entry, false).starts_with(start)) << zone;
  }
}

// The JSON form holds the same facts, text escaped for JSON (bytes that are not UTF-8 become
// U+FFFD), one object per line.
TEST_F(RequestLogLineTest, TheJsonFormIsOneObjectPerLine) {
  // Has to come before fromLocal() below, which reads its fields in the current zone; the +0000 in
  // the expected text depends on it too.
  test::ScopedTimeZone utc("UTC0");
  const core::Time at = core::fromLocal(2026, 12, 15, 10, 0, 0, 250'000'000);
  std::vector<std::string> errors = {"db: \"down\""};
  // The level follows the status: 200 is info, 404 warn and 500 error. Latency is in milliseconds
  // and is not cut as in the text form, so 500 ns is 0.0005. The errors key is present only when
  // there are errors, while an empty request id is still written.
  const struct {
    RequestLogEntry entry;
    std::string json;
  } cases[] = {
      {{at, 200, nanoseconds(1'234'567), "127.0.0.1", "GET", "/api/v1/me?x=1", {}, "req-1"},
       R"({"time":"2026-12-15T10:00:00.250+0000","level":"info","request_id":"req-1",)"
       R"("status":200,"latency_ms":1.234567,"client":"127.0.0.1","method":"GET",)"
       R"("path":"/api/v1/me?x=1"})"},
      {{at, 404, nanoseconds(500), "::1", "GET", "/a\"b\n\xff\u00e9", {}, ""},
       R"({"time":"2026-12-15T10:00:00.250+0000","level":"warn","request_id":"",)"
       R"("status":404,"latency_ms":0.0005,"client":"::1","method":"GET",)"
       "\"path\":\"/a\\\"b\\u000a\ufffd\u00e9\"}"},
      {{at, 500, nanoseconds(2'000'000), "10.0.0.1", "POST", "/x", errors, "r"},
       R"({"time":"2026-12-15T10:00:00.250+0000","level":"error","request_id":"r",)"
       R"("status":500,"latency_ms":2,"client":"10.0.0.1","method":"POST","path":"/x",)"
       R"("errors":["db: \"down\""]})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatRequestLogJson(c.entry), c.json + "\n");
}

}  // namespace
}  // namespace velbrook::web
