#include "json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/text.hpp"
#include "core/utf8.hpp"

namespace velbrook::json {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned code) {
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4)
    out.push_back(hexDigits[(code >> shift) & 0xF]);
}

// The escape for an ASCII byte, or empty when it stands for itself.
std::string_view shortEscape(unsigned char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    default:
      return {};
  }
}

// The bytes that are not copied as they stand: controls, quotes, backslashes, HTML's <>&
// (escaped so that JSON is safe inside a page) and the start of every non-ASCII character.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    table[c] = c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80;
  }
  return table;
}();

// Sixteen bytes compared at once; GCC and Clang lower this to vector instructions where the
// target has them and to plain ones elsewhere.
using Chunk = signed char __attribute__((vector_size(16)));

// Whether any of sixteen bytes is one that is not copied as it stands.
bool anyNeedsEscape(const Chunk& chunk) {
  // As signed bytes, everything from 0x80 up is below 0x20 as well.
  const Chunk hit = (chunk < 0x20) | (chunk == '"') | (chunk == '\\') | (chunk == '<') |
                    (chunk == '>') | (chunk == '&');
  std::array<std::uint64_t, 2> halves{};
  std::memcpy(halves.data(), &hit, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The length of the start of `text` whose bytes all stand for themselves.
std::size_t plainPrefix(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = begin;
  Chunk chunk;
  for (; end - at >= 16; at += 16) {
    std::memcpy(&chunk, at, sizeof chunk);
    if (anyNeedsEscape(chunk)) break;
  }
  if (at != end && end - at < 16) {
    // The last bytes are checked at once too, padded with spaces, which stand for themselves.
    std::memset(&chunk, ' ', sizeof chunk);
    std::memcpy(&chunk, at, static_cast<std::size_t>(end - at));
    if (!anyNeedsEscape(chunk)) return text.size();
  }
  while (at != end && !kNeedsEscape[static_cast<unsigned char>(*at)])
    ++at;
  return static_cast<std::size_t>(at - begin);
}

// `plain`: the length of the start of `text` already known to need no escape.
void appendEscaped(std::string& out, std::string_view text, std::size_t plain = 0) {
  std::size_t start = 0;  // first byte not yet copied
  std::size_t pos = plain;
  while (true) {
    pos += plainPrefix(text.substr(pos));
    if (pos == text.size()) break;
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      const core::utf8::Rune rune = core::utf8::decode(text, pos);
      if (rune.value != core::utf8::invalid && rune.value != 0x2028 && rune.value != 0x2029) {
        pos += rune.size;  // valid multi-byte characters are copied as they are
        continue;
      }
      out.append(text.substr(start, pos - start));
      appendUnicodeEscape(out, rune.value == core::utf8::invalid ? 0xFFFD : rune.value);
      pos += rune.size;
      start = pos;
      continue;
    }
    out.append(text.substr(start, pos - start));
    if (std::string_view escape = shortEscape(c); !escape.empty()) {
      out.append(escape);
    } else {
      appendUnicodeEscape(out, c);
    }
    start = ++pos;
  }
  out.append(text.substr(start));
}

constexpr std::array<long, 10> kPowersOfTen = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};

// "00" to "99", two digits a step.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// `value` in `width` (at most 9) digits, zero-padded; a value that needs more digits, or a
// negative one, as it is.
char* putDigits(char* at, long value, int width) {
  if (value < 0 || value >= kPowersOfTen[width]) return std::to_chars(at, at + 24, value).ptr;
  char* digit = at + width;
  for (; digit - at >= 2; value /= 100) {
    digit -= 2;
    std::memcpy(digit, &kDigitPairs[2 * static_cast<std::size_t>(value % 100)], 2);
  }
  if (digit != at) *--digit = static_cast<char>('0' + value);
  return at + width;
}

}  // namespace

void Writer::separate() {
  if (needComma_) out_.push_back(',');
  needComma_ = false;
}

Writer& Writer::beginObject() {
  separate();
  out_.push_back('{');
  return *this;
}

Writer& Writer::endObject() {
  out_.push_back('}');
  needComma_ = true;
  return *this;
}

Writer& Writer::beginArray() {
  separate();
  out_.push_back('[');
  return *this;
}

Writer& Writer::endArray() {
  out_.push_back(']');
  needComma_ = true;
  return *this;
}

Writer& Writer::key(std::string_view name) {
  separate();
  out_.push_back('"');
  appendEscaped(out_, name);
  out_.append("\":");
  return *this;
}

KeyText::KeyText(std::string_view name) : text_(",") {
  Writer(text_).key(name);
  size_ = text_.size();
  // Room to read kShort bytes from the text without its comma, too.
  text_.resize(std::max(size_, kShort + 1), ' ');
}

Writer& Writer::key(const KeyText& name) {
  const std::string_view text = name.text(needComma_);
  if (text.size() <= KeyText::kShort) {
    put(KeyText::kShort, [&](char* at) {
      std::memcpy(at, text.data(), KeyText::kShort);
      return at + text.size();
    });
  } else {
    put(text.size(), [&](char* at) { return std::copy_n(text.data(), text.size(), at); });
  }
  needComma_ = false;
  return *this;
}

std::size_t Writer::RecallHash::operator()(const RecallKey& key) const {
  std::size_t hash = std::hash<const void*>{}(key.kind);
  hash = hash * 31 + std::hash<const void*>{}(key.place);
  return hash * 31 + std::hash<std::uint64_t>{}(key.id);
}

std::size_t Writer::mark() {
  separate();
  return out_.size();
}

void Writer::remember(const RecallKey& key, std::size_t start) {
  // Enough for the records that recur in a list; a list of nothing but distinct ones stops
  // keeping them here.
  constexpr std::size_t kRememberedLimit = 1 << 20;
  const std::size_t size = out_.size() - start;
  if (rememberedBytes_ + size > kRememberedLimit) return;
  if (!remembered_)
    remembered_ = std::make_unique<std::unordered_map<RecallKey, std::string, RecallHash>>();
  if (remembered_->try_emplace(key, out_, start, size).second) rememberedBytes_ += size;
}

const std::string* Writer::recalled(const RecallKey& key) const {
  if (!remembered_) return nullptr;
  auto found = remembered_->find(key);
  return found == remembered_->end() ? nullptr : &found->second;
}

Writer& Writer::string(std::string_view text) {
  const std::size_t plain = plainPrefix(text);
  if (plain == text.size()) {
    // Most texts need no escape and are copied in one step.
    putValue(text.size() + 2, [&](char* at) {
      *at++ = '"';
      at = std::copy_n(text.data(), text.size(), at);
      *at++ = '"';
      return at;
    });
    return *this;
  }
  out_.append(needComma_ ? ",\"" : "\"");
  appendEscaped(out_, text, plain);
  out_.push_back('"');
  needComma_ = true;
  return *this;
}

Writer& Writer::scalar(std::string_view text) {
  putValue(text.size(), [&](char* at) { return std::copy_n(text.data(), text.size(), at); });
  return *this;
}

Writer& Writer::boolean(bool flag) {
  return scalar(flag ? "true" : "false");
}

Writer& Writer::null() {
  return scalar("null");
}

template <class Integer>
Writer& Writer::integer(Integer number) {
  constexpr std::size_t kMostDigits = 20;  // with the sign
  putValue(kMostDigits, [&](char* at) { return std::to_chars(at, at + kMostDigits, number).ptr; });
  return *this;
}

Writer& Writer::number(std::int64_t number) {
  return integer(number);
}

Writer& Writer::number(std::uint64_t number) {
  return integer(number);
}

Writer& Writer::number(double number) {
  if (!std::isfinite(number)) return null();
  separate();
  const double magnitude = std::abs(number);
  const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  std::array<char, 32> text{};
  auto [end, ec] =
      std::to_chars(text.data(), text.data() + text.size(), number,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::size_t size = static_cast<std::size_t>(end - text.data());
  // A negative exponent loses its leading zero: 1e-07 becomes 1e-7.
  if (exponent && size >= 4 && text[size - 4] == 'e' && text[size - 3] == '-' &&
      text[size - 2] == '0') {
    text[size - 2] = text[size - 1];
    --size;
  }
  out_.append(text.data(), size);
  needComma_ = true;
  return *this;
}

Writer& Writer::time(core::Time time) {
  const auto since = time.time_since_epoch();
  const auto second = std::chrono::floor<std::chrono::seconds>(since);
  if (second.count() != lastTime_.second) {
    const core::LocalTime local = core::toLocal(time);
    const std::tm& f = local.fields;
    char* at = lastTime_.text.data();
    *at++ = '"';
    at = putDigits(at, f.tm_year + 1900L, 4);
    *at++ = '-';
    at = putDigits(at, f.tm_mon + 1L, 2);
    *at++ = '-';
    at = putDigits(at, f.tm_mday, 2);
    *at++ = 'T';
    at = putDigits(at, f.tm_hour, 2);
    *at++ = ':';
    at = putDigits(at, f.tm_min, 2);
    *at++ = ':';
    at = putDigits(at, f.tm_sec, 2);
    lastTime_.clockSize = static_cast<std::size_t>(at - lastTime_.text.data());
    const long offset = f.tm_gmtoff / 60;  // minutes east of UTC
    if (f.tm_gmtoff == 0) {
      *at++ = 'Z';
    } else {
      *at++ = offset < 0 ? '-' : '+';
      at = putDigits(at, std::abs(offset) / 60, 2);
      *at++ = ':';
      at = putDigits(at, std::abs(offset) % 60, 2);
    }
    *at++ = '"';
    lastTime_.size = static_cast<std::size_t>(at - lastTime_.text.data());
    lastTime_.second = second.count();
  }
  const LastTime& last = lastTime_;
  const auto fraction =
      static_cast<std::uint64_t>(std::chrono::nanoseconds(since - second).count());
  putValue(last.size + 10, [&](char* at) {  // the fraction goes between clock and zone
    at = std::copy_n(last.text.data(), last.clockSize, at);
    at = core::putFraction(at, fraction, 9);
    return std::copy(last.text.data() + last.clockSize, last.text.data() + last.size, at);
  });
  return *this;
}

}  // namespace velbrook::json
