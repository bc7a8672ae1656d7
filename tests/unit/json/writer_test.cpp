/*
 * Pins the exact text that Writer appends to a caller's string for strings, keys, numbers, nesting
 * and times, and the answers built by respondError and respondMessage. Most values pass through
 * written, which takes a new Writer each time, and are compared with tables of expected text.
 * Where the subject is what a Writer carries from one value to the next, such as commas or the
 * last converted second, a single Writer is kept for the whole sequence. Time tests must set the
 * zone before they write.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "json/answer.hpp"
#include "support/scoped_time_zone.hpp"

namespace velbrook::json {
namespace {

using namespace std::chrono;

// A temporary Writer is enough: the text is complete in the string once value returns, with no
// closing call.
template <class V>
std::string written(const V& value) {
  std::string out;
  Writer(out).value(value);
  return out;
}

// The expected text includes the surrounding quotes in the first string test but leaves them out
// in the long-text test, which adds its own.
struct EscapeCase {
  std::string input;
  std::string expected;
};

// Sequences that look well formed but are not allowed are also replaced byte by byte: \xED\xA0\x80
// would be the surrogate U+D800 and gives three replacements, and \xF4\x90\x80\x80 would lie above
// U+10FFFF and gives four.
TEST(WriterString, EscapesAsSpecified) {
  const EscapeCase cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"<script>&</script>", R"("\u003cscript\u003e\u0026\u003c/script\u003e")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // a real U+FFFD stays as it is
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       R"("a\u2028b\u2029")"},
      // invalid UTF-8: one replacement per invalid byte
      {"\xFF", R"("\ufffd")"},
      {"\x80x", R"("\ufffdx")"},
      {"a\xC3", R"("a\ufffd")"},
      {"\xE2\x82x", R"("\ufffd\ufffdx")"},
      {"\xF0\x9F\x98", R"("\ufffd\ufffd\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xE0\x80\xAF", R"("\ufffd\ufffd\ufffd")"},
      {"\xF0\x80\x80\xAF", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xF5\x80", R"("\ufffd\ufffd")"},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(written(c.input), c.expected) << "input bytes: " << c.input;
  }
}

// Long text is scanned many bytes at a time: each kind of byte must be found at every position,
// whether inside a full block, across its edge or in the short tail.
TEST(WriterString, EscapesAtEveryPositionOfLongText) {
  const EscapeCase marks[] = {
      {"\"", R"(\")"},       {"\\", R"(\\)"},          {"<", R"(\u003c)"},
      {">", R"(\u003e)"},    {"&", R"(\u0026)"},       {"\x1f", R"(\u001f)"},
      {"\xFF", R"(\ufffd)"}, {"\xC3\xA9", "\xC3\xA9"}, {"\xE2\x80\xA8", R"(\u2028)"},
  };
  for (const EscapeCase& mark : marks) {
    // The mark moves through offsets 0 to 39, while the tail length cycles from 0 to 18; at
    // offsets 0, 19 and 38 the mark is the very end of the text.
    for (std::size_t before = 0; before < 40; ++before) {
      const std::string head(before, 'a');
      const std::string tail(before % 19, 'z');
      EXPECT_EQ(written(head + mark.input + tail), '"' + head + mark.expected + tail + '"')
          << "mark " << mark.expected << " after " << before << " bytes";
      // The same text is written again as a key, which must be escaped in the same way.
      std::string out;
      Writer(out).beginObject().key(head + mark.input + tail).null().endObject();
      EXPECT_EQ(out, "{\"" + head + mark.expected + tail + "\":null}");
    }
  }
}

TEST(WriterString, KeysAreEscapedLikeValues) {
  std::string out;
  Writer(out).beginObject().member("a<b", "&").endObject();
  EXPECT_EQ(out, R"({"a\u003cb":"\u0026"})");
}

// A made key is copied in one fixed-size step when short: around that size, first and after
// another member, it must read exactly as the key written from its name.
TEST(WriterString, MadeKeysReadAsNamedKeysAtEverySize) {
  for (std::size_t size : {1, 21, 22, 23, 24, 25, 26, 40}) {
    // The last character grows from one byte to six when escaped, so a name of 21 bytes becomes 26
    // before quotes are added. The sizes therefore differ between the name and the text that is
    // copied.
    const std::string name = std::string(size - 1, 'k') + "<";
    const KeyText made(name);
    std::string expected;
    // The key is written twice on purpose: the first has no comma before it, the second does.
    // Writer accepts the repeated name.
    Writer(expected).beginObject().key(name).value(1).key(name).value(2).endObject();
    std::string out;
    Writer(out).beginObject().key(made).value(1).key(made).value(2).endObject();
    EXPECT_EQ(out, expected) << "name of " << size << " bytes";
  }
}

TEST(WriterNumber, DoublesTakeTheShortestFormThatReadsBack) {
  // Whole numbers lose their decimal point, so 20.0 gives 20. Plain notation holds up to 1e20 and
  // down to 0.000001; 1e21 and 1e-7 switch to an exponent, signed when positive and without
  // padding zeros. Infinity has no JSON form and becomes null.
  const std::pair<double, std::string> cases[] = {
      {19.9, "19.9"},
      {20.0, "20"},
      {10.0, "10"},
      {0.1, "0.1"},
      {9.999, "9.999"},
      {0.0, "0"},
      {-0.5, "-0.5"},
      {123456789.12, "123456789.12"},
      {99999999.99, "99999999.99"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {-2.5e-7, "-2.5e-7"},
      {1e-10, "1e-10"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [number, expected] : cases)
    EXPECT_EQ(written(number), expected) << expected;
}

TEST(WriterNumber, IntegersCoverTheirWholeRange) {
  // The lowest signed value has no positive counterpart in 64 bits, so simply negating it to print
  // digits would overflow. The highest unsigned value does not fit the signed type.
  EXPECT_EQ(written(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(written(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(written(0), "0");
}

TEST(WriterStructure, CommasSeparateMembersAndElementsAtEveryLevel) {
  std::string out = "prefix:";  // the writer appends to what the buffer holds
  Writer writer(out);
  // The empty object and array are elements too, so a comma must follow them although nothing was
  // written inside. An unset optional keeps its key with null, while one holding false prints
  // false.
  writer.beginObject()
      .member("a", 1)
      .key("b")
      .beginArray()
      .value(true)
      .null()
      .beginObject()
      .endObject()
      .beginArray()
      .endArray()
      .value("x")
      .endArray()
      .member("c", std::optional<int>{})
      .member("d", std::optional<bool>{false})
      .endObject();
  EXPECT_EQ(out, R"(prefix:{"a":1,"b":[true,null,{},[],"x"],"c":null,"d":false})");
}

// Stands in for the HTTP engine's context: what the answer helpers need of it.
struct RecordingContext {
  int status = 0;
  std::string contentType;
  std::string body;
  // Hands out the body itself, so what a helper writes lands in the context directly. Clearing it
  // first lets one context take several answers in turn.
  std::string& beginResponse(int code, std::string_view type) {
    status = code;
    contentType = type;
    body.clear();
    return body;
  }
};

TEST(WriterEnvelope, ErrorAndMessageAnswers) {
  RecordingContext ctx;
  respondError(ctx, 400, "name <required>");
  EXPECT_EQ(ctx.status, 400);
  EXPECT_EQ(ctx.contentType, "application/json; charset=utf-8");
  EXPECT_EQ(ctx.body, R"({"error":"name \u003crequired\u003e"})");
  // Reuses the context, so the exact match also shows that nothing of the error answer remains.
  respondMessage(ctx, 200, "post deleted");
  EXPECT_EQ(ctx.body, R"({"message":"post deleted"})");
}

// Takes the offset from midnight UTC in nanoseconds, so that a case can set any digit of the
// fraction.
core::Time at(sys_days day, nanoseconds since) {
  return core::Time(day) + since;
}

struct TimeCase {
  const char* zone;
  core::Time time;
  std::string expected;
};

TEST(WriterTime, Rfc3339InTheLocalZoneWithTrimmedFraction) {
  const sys_days day = 2024y / May / 6;
  const nanoseconds clock = 5h + 8min + 9s;
  // Trailing zeros of the fraction are cut, so 100 ms gives .1, and a zero fraction loses its
  // point as well. With TST+3:30, 05:08:09 less 3:30 is 01:38:09. The last case adds two hours to
  // 23:30 on 31 December, so day, month and year must all roll over.
  const TimeCase cases[] = {
      {"UTC0", at(day, clock + 124ms), R"("2024-05-06T05:08:09.124Z")"},
      {"UTC0", at(day, clock + 100ms), R"("2024-05-06T05:08:09.1Z")"},
      {"UTC0", at(day, clock), R"("2024-05-06T05:08:09Z")"},
      {"UTC0", at(day, clock + 1ns), R"("2024-05-06T05:08:09.000000001Z")"},
      {"UTC0", at(day, clock + 123456780ns), R"("2024-05-06T05:08:09.12345678Z")"},
      // POSIX zone offsets count west of Greenwich: TST-2 is two hours ahead of UTC
      {"TST-2", at(day, clock + 124ms), R"("2024-05-06T07:08:09.124+02:00")"},
      {"TST+3:30", at(day, clock), R"("2024-05-06T01:38:09-03:30")"},
      {"TST-2", at(2023y / December / 31, 23h + 30min), R"("2024-01-01T01:30:00+02:00")"},
  };
  for (const TimeCase& c : cases) {
    // Must be in place before the value is written; it ends with each pass, so no case inherits
    // the zone of another.
    test::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(written(c.time), c.expected) << c.zone;
  }
}

// One writer remembers the last second it converted: times within it, and times after it,
// must still come out whole.
TEST(WriterTime, RepeatedAndNeighbouringSecondsInOneAnswer) {
  test::ScopedTimeZone zone("TST-2");
  const core::Time base = at(2024y / May / 6, 5h + 8min + 9s);
  // The steps stay within a second, return to it without a fraction, move on, and finally go back
  // before the first one. The 5 ms step must come out as .005, with its leading zeros.
  const nanoseconds steps[] = {0ns, 124ms, 0ns, 1s, 1s + 5ms, 0ns, -1s};
  std::string out;
  Writer writer(out);
  writer.beginArray();
  for (nanoseconds step : steps)
    writer.value(base + step);
  writer.endArray();
  EXPECT_EQ(out, R"(["2024-05-06T07:08:09+02:00","2024-05-06T07:08:09.124+02:00",)"
                 R"("2024-05-06T07:08:09+02:00","2024-05-06T07:08:10+02:00",)"
                 R"("2024-05-06T07:08:10.005+02:00","2024-05-06T07:08:09+02:00",)"
                 R"("2024-05-06T07:08:08+02:00"])");
}

}  // namespace
}  // namespace velbrook::json
