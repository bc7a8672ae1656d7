// The JSON writer driven by arbitrary input: the input chooses a tree of values (objects, arrays,
// texts of arbitrary bytes, integers, doubles of any bit pattern, booleans, null) and a time.
// The output must be valid UTF-8 JSON that Boost.JSON reads back to the same values, with texts
// that were not valid UTF-8 changed only where they were invalid, and no raw <, > or &.

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <boost/json.hpp>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "fuzz/check.hpp"
#include "fuzz/utf8_oracle.hpp"
#include "json/writer.hpp"

using namespace velbrook;
namespace bj = boost::json;

namespace {

std::string asciiOnly(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  }
  return out;
}

// A text written from `sent`: the same when `sent` is valid UTF-8, else the same ASCII in the
// same order with at least one U+FFFD.
void checkText(std::string_view sent, const bj::value& read) {
  fuzz::check(read.is_string(), "a text read back as something else");
  std::string_view got = read.get_string();
  if (fuzz::validUtf8(sent)) {
    fuzz::check(got == sent, "a valid text read back changed");
    return;
  }
  fuzz::check(asciiOnly(got) == asciiOnly(sent), "an invalid text lost or gained ASCII");
  fuzz::check(got.find("\xEF\xBF\xBD") != std::string_view::npos, "invalid bytes not replaced");
}

void checkDouble(double sent, const bj::value& read) {
  if (!std::isfinite(sent)) {
    fuzz::check(read.is_null(), "a non-finite double not written as null");
    return;
  }
  fuzz::check(read.is_number(), "a double read back as something else");
  double got = read.to_number<double>();
  // Boost.JSON 1.81 reads far exponents a few units in the last place off: the exact text is
  // checked with strtod where the double is written, this only that it landed in its place.
  if (!fuzz::nearlyEqual(got, sent)) {
    std::fprintf(stderr, "sent %.17g, read back %.17g\n", sent, got);
    fuzz::check(false, "a double read back changed");
  }
}

// What was written, kept beside the writer's output to compare with what is read back.
struct Sent {
  enum { Null, Bool, Int, Uint, Double, Text, Array, Object } kind = Null;
  bool flag = false;
  std::int64_t integer = 0;
  std::uint64_t unsignedInteger = 0;
  double number = 0;
  std::string text;
  std::vector<Sent> items;        // of an array or object
  std::vector<std::string> keys;  // of an object
};

Sent emit(FuzzedDataProvider& in, json::Writer& writer, int depth) {
  Sent sent;
  switch (in.ConsumeIntegralInRange(0, depth < 6 ? 7 : 5)) {
    case 0:
      writer.null();
      break;
    case 1:
      sent.kind = Sent::Bool;
      sent.flag = in.ConsumeBool();
      writer.boolean(sent.flag);
      break;
    case 2:
      sent.kind = Sent::Int;
      sent.integer = in.ConsumeIntegral<std::int64_t>();
      writer.number(sent.integer);
      break;
    case 3:
      sent.kind = Sent::Uint;
      sent.unsignedInteger = in.ConsumeIntegral<std::uint64_t>();
      writer.number(sent.unsignedInteger);
      break;
    case 4: {
      sent.kind = Sent::Double;
      sent.number = std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
      writer.number(sent.number);
      std::string alone;
      json::Writer(alone).number(sent.number);
      if (std::isfinite(sent.number)) {
        fuzz::check(std::strtod(alone.c_str(), nullptr) == sent.number,
                    "a double does not read back exactly");
      }
      break;
    }
    case 5:
      sent.kind = Sent::Text;
      sent.text = in.ConsumeRandomLengthString(64);
      writer.string(sent.text);
      break;
    case 6:
      sent.kind = Sent::Array;
      writer.beginArray();
      for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
        sent.items.push_back(emit(in, writer, depth + 1));
      writer.endArray();
      break;
    default:
      sent.kind = Sent::Object;
      writer.beginObject();
      for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
        // A numbered key: read-back objects keep only one member per key.
        std::string key = in.ConsumeRandomLengthString(16) + "#" + std::to_string(n);
        writer.key(key);
        sent.keys.push_back(key);
        sent.items.push_back(emit(in, writer, depth + 1));
      }
      writer.endObject();
      break;
  }
  return sent;
}

void compare(const Sent& sent, const bj::value& read) {
  switch (sent.kind) {
    case Sent::Null:
      return fuzz::check(read.is_null(), "null read back as something else");
    case Sent::Bool:
      return fuzz::check(read.is_bool() && read.get_bool() == sent.flag, "a boolean changed");
    case Sent::Int:
      return fuzz::check((read.is_int64() && read.get_int64() == sent.integer) ||
                             (read.is_uint64() && sent.integer >= 0 &&
                              read.get_uint64() == static_cast<std::uint64_t>(sent.integer)),
                         "an integer changed");
    case Sent::Uint:
      return fuzz::check((read.is_uint64() && read.get_uint64() == sent.unsignedInteger) ||
                             (read.is_int64() && read.get_int64() >= 0 &&
                              static_cast<std::uint64_t>(read.get_int64()) == sent.unsignedInteger),
                         "an unsigned integer changed");
    case Sent::Double:
      return checkDouble(sent.number, read);
    case Sent::Text:
      return checkText(sent.text, read);
    case Sent::Array: {
      fuzz::check(read.is_array() && read.get_array().size() == sent.items.size(),
                  "an array changed shape");
      for (std::size_t i = 0; i < sent.items.size(); ++i)
        compare(sent.items[i], read.get_array()[i]);
      return;
    }
    case Sent::Object: {
      fuzz::check(read.is_object() && read.get_object().size() == sent.items.size(),
                  "an object changed shape");
      auto member = read.get_object().begin();
      for (std::size_t i = 0; i < sent.items.size(); ++i, ++member) {
        checkText(sent.keys[i], bj::value(member->key()));
        compare(sent.items[i], member->value());
      }
      return;
    }
  }
}

// A time written in RFC 3339 must name the same instant.
void checkTime(std::int64_t nanos) {
  // Before 1900 local zones had offsets of odd seconds, which RFC 3339 cannot write.
  constexpr std::int64_t kFrom1900 = -2'208'988'800LL * 1'000'000'000LL;
  if (nanos < kFrom1900) return;
  core::Time time{std::chrono::nanoseconds(nanos)};
  std::string out;
  json::Writer(out).time(time);
  static const std::regex form(
      R"re("(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(?:Z|([+-])(\d{2}):(\d{2}))")re");
  std::smatch m;
  fuzz::check(std::regex_match(out, m, form), "a time not in RFC 3339 form");
  auto number = [&](int i) { return std::stoll(m[i].str()); };
  using namespace std::chrono;
  sys_days day =
      year_month_day(year(static_cast<int>(number(1))), month(static_cast<unsigned>(number(2))),
                     std::chrono::day(static_cast<unsigned>(number(3))));
  std::int64_t seconds = duration_cast<std::chrono::seconds>(day.time_since_epoch()).count() +
                         number(4) * 3600 + number(5) * 60 + number(6);
  if (m[8].matched) {
    std::int64_t offset = number(9) * 3600 + number(10) * 60;
    seconds -= m[8].str() == "+" ? offset : -offset;
  }
  std::string fraction = m[7].str();
  fraction.resize(9, '0');
  std::int64_t read = seconds * 1'000'000'000LL + std::stoll(fraction);
  fuzz::check(read == nanos, "a time names another instant");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "Europe/Berlin", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  checkTime(in.ConsumeIntegral<std::int64_t>());

  std::string out;
  json::Writer writer(out);
  Sent sent = emit(in, writer, 0);
  fuzz::check(out.find_first_of("<>&") == std::string::npos, "a raw <, > or & in the output");
  fuzz::check(out.find("\xE2\x80\xA8") == std::string::npos &&
                  out.find("\xE2\x80\xA9") == std::string::npos,
              "a raw U+2028 or U+2029 in the output");
  boost::system::error_code error;
  bj::value read = bj::parse(out, error);
  fuzz::check(!error, "the output is not valid JSON in valid UTF-8");
  compare(sent, read);
  return 0;
}
