/*
 * Reads a JSON request body into the typed targets of a list of bound fields. decode parses the
 * body, matches each member's key to a field without regard to case, and lets assign pick the
 * conversion by the type of the field's target. The number conversions never round or wrap a value
 * into an integer field; they fail instead. The first failure travels back as a core::Error whose
 * text starts with the declared key, or describes the body as a whole.
 */
#include "json/bind.hpp"

#include <array>
#include <cmath>
#include <cstddef>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/stream_parser.hpp>

#include "json/overloaded.hpp"
#include "core/utf8.hpp"

namespace velbrook::json::detail {

namespace {

using boost::json::value;

std::string_view kindName(const value& item) {
  switch (item.kind()) {
    case boost::json::kind::string:
      return "string";
    case boost::json::kind::bool_:
      return "boolean";
    case boost::json::kind::array:
      return "array";
    case boost::json::kind::object:
      return "object";
    case boost::json::kind::null:
      return "null";
    default:
      return "number";
  }
}

// For key "id", an integer wanted and a text sent, the message reads "id: expected an integer, got
// string".
std::unexpected<core::Error> mismatch(std::string_view key, std::string_view want,
                                      const value& item) {
  std::string text(key);
  text.append(": expected ").append(want).append(", got ").append(kindName(item));
  return core::fail(std::move(text));
}

std::unexpected<core::Error> failure(std::string_view key, std::string_view what) {
  std::string text(key);
  text.append(": ").append(what);
  return core::fail(std::move(text));
}

// A double in an integer field: its text had a fraction or an exponent, or did not fit 64 bits.
std::unexpected<core::Error> notAnInteger(std::string_view key, double number, double limit) {
  // 2.5 and 1e3 get the message below, the latter because it is whole but under the limit; 1e30 is
  // whole and beyond it, so it is out of range.
  if (std::trunc(number) == number && std::abs(number) >= limit) {
    return failure(key, "number out of range");
  }
  return failure(key, "expected an integer, got a number with a fraction or exponent");
}

// Both powers of two are exact as doubles, while the largest 64-bit integers are not. An integer
// literal of 2^64 arrives as a double equal to twoTo64, which is why the limit itself counts as
// out of range.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

core::Result<std::int64_t> toInt64(std::string_view key, const value& item) {
  switch (item.kind()) {
    case boost::json::kind::int64:
      return item.get_int64();
    // The parser picks uint64 only for values above the int64 maximum, so none of them can fit.
    case boost::json::kind::uint64:
      return failure(key, "number out of range");
    case boost::json::kind::double_:
      return notAnInteger(key, item.get_double(), twoTo63);
    default:
      return mismatch(key, "an integer", item);
  }
}

core::Result<std::uint64_t> toUint64(std::string_view key, const value& item) {
  switch (item.kind()) {
    case boost::json::kind::int64:
      if (item.get_int64() < 0) break;
      return static_cast<std::uint64_t>(item.get_int64());
    case boost::json::kind::uint64:
      return item.get_uint64();
    case boost::json::kind::double_:
      // The sign is tested before the fraction, so -1.5 is reported as negative and not as a
      // fraction.
      if (item.get_double() < 0) break;
      return notAnInteger(key, item.get_double(), twoTo64);
    default:
      return mismatch(key, "an unsigned integer", item);
  }
  return failure(key, "expected an unsigned integer, got a negative number");
}

core::Result<double> toDouble(std::string_view key, const value& item) {
  switch (item.kind()) {
    case boost::json::kind::int64:
      return static_cast<double>(item.get_int64());
    case boost::json::kind::uint64:
      return static_cast<double>(item.get_uint64());
    case boost::json::kind::double_:
      // An exponent too large for a double can leave infinity here, which JSON has no number for.
      if (!std::isfinite(item.get_double())) return failure(key, "number out of range");
      return item.get_double();
    default:
      return mismatch(key, "a number", item);
  }
}

// Stores a converted value, or passes the conversion's failure on.
template <class V, class Out>
core::Result<void> store(core::Result<V> converted, Out& out) {
  // On failure `out` keeps its former value.
  if (!converted) return std::unexpected(std::move(converted.error()));
  out = *converted;
  return {};
}

// The pointer type held by field.target selects the branch, so a new target type needs a branch of
// its own here. Texts are sanitized because the parser lets invalid UTF-8 through.
core::Result<void> assign(const BoundField& field, const value& item) {
  const std::string_view key = field.key;
  return std::visit(
      Overloaded{
          [&](std::string* out) -> core::Result<void> {
            if (!item.is_string()) return mismatch(key, "a string", item);
            *out = core::utf8::sanitize(item.get_string());
            return {};
          },
          [&](bool* out) -> core::Result<void> {
            if (!item.is_bool()) return mismatch(key, "a boolean", item);
            *out = item.get_bool();
            return {};
          },
          [&](std::int64_t* out) { return store(toInt64(key, item), *out); },
          [&](std::uint64_t* out) { return store(toUint64(key, item), *out); },
          [&](double* out) { return store(toDouble(key, item), *out); },
          [&](std::optional<std::uint64_t>* out) { return store(toUint64(key, item), *out); },
          [&](std::optional<std::vector<std::uint64_t>>* out) -> core::Result<void> {
            if (!item.is_array()) return mismatch(key, "an array of unsigned integers", item);
            // Collected aside and moved over at the end, so a bad element leaves the target as it
            // was. [1, null, 3] gives 1, 0, 3, while [1, "x"] fails under the field's key.
            std::vector<std::uint64_t> ids;
            ids.reserve(item.get_array().size());
            for (const value& element : item.get_array()) {
              std::uint64_t id = 0;  // a null element stays 0
              if (!element.is_null()) {
                if (auto stored = store(toUint64(key, element), id); !stored) return stored;
              }
              ids.push_back(id);
            }
            *out = std::move(ids);
            return {};
          },
      },
      field.target);
}

// Compares a sent key with a declared (ASCII) key under Unicode simple case folding; the only
// non-ASCII characters that fold to ASCII letters are the Kelvin sign (k) and the long s (s).
bool keyMatches(std::string_view sent, std::string_view declared) {
  const auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  std::size_t pos = 0;
  for (char want : declared) {
    if (pos >= sent.size()) return false;
    // Lengths cannot be compared up front: the Kelvin sign takes three bytes yet matches the
    // single byte k, so `pos` advances by the size of each decoded character.
    const core::utf8::Rune rune = core::utf8::decode(sent, pos);
    pos += rune.size;
    char32_t got = rune.value;
    if (got == 0x212A) got = 'k';
    if (got == 0x017F) got = 's';
    if (lower(got) != lower(static_cast<unsigned char>(want))) return false;
  }
  // Leftover input means no match: "names" runs past a declared "name".
  return pos == sent.size();
}

// The first match in declaration order wins, so declared keys should differ by more than case.
const BoundField* findField(std::span<const BoundField> fields, std::string_view key) {
  for (const BoundField& field : fields) {
    if (keyMatches(key, field.key)) return &field;
  }
  return nullptr;
}

}  // namespace

core::Result<void> decode(std::string_view body, std::span<const BoundField> fields) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return core::fail("EOF");

  // Request bodies are small: parse in stack buffers first, the heap only beyond them.
  std::array<unsigned char, 4096> valueBuffer;
  std::array<unsigned char, 1024> parserBuffer;
  // The document's memory comes from this resource, which does not own the stack buffer. Both are
  // declared before the document, so they are destroyed after it.
  boost::json::monotonic_resource resource(valueBuffer.data(), valueBuffer.size());
  boost::json::parse_options options;
  options.allow_invalid_utf8 = true;  // invalid bytes in texts become U+FFFD instead
  boost::json::stream_parser parser({}, options, parserBuffer.data(), parserBuffer.size());
  parser.reset(&resource);

  boost::system::error_code error;
  parser.write_some(body.data(), body.size(), error);  // stops after the first complete value
  // A body cut short, such as {"a":1, raises no error until finish reports it. A bare number like
  // 12 also needs finish, as more digits could have followed.
  if (!error && !parser.done()) parser.finish(error);
  if (error) return core::fail("invalid JSON: " + error.message());

  const value document = parser.release();
  // A body of null succeeds and leaves every target untouched, unlike a null member, which resets
  // its own.
  if (document.is_null()) return {};
  if (!document.is_object()) {
    return core::fail("request body must be a JSON object, got " + std::string(kindName(document)));
  }
  // Members are taken in the order sent, so among keys that differ only in case the last one wins:
  // {"Name":"a","name":"b"} stores "b". Unknown keys are skipped.
  for (const auto& member : document.get_object()) {
    const BoundField* field = findField(fields, member.key());
    if (!field) continue;
    if (member.value().is_null()) {
      // null leaves the zero value, also over an earlier duplicate
      std::visit([](auto* out) { *out = {}; }, field->target);
      continue;
    }
    // Stops at the first failure, but members handled before it have already been stored, so after
    // an error the targets may be partly filled.
    if (auto assigned = assign(*field, member.value()); !assigned) return assigned;
  }
  return {};
}

}  // namespace velbrook::json::detail
