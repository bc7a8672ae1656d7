/*
 * Decodes UTF-8 one sequence at a time; count and sanitize step through a text by the size decode
 * gives, which is at least 1, so they reach the end.
 */
#include "core/utf8.hpp"

namespace velbrook::core::utf8 {

namespace {

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

Rune decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};

  std::size_t size = 0;
  unsigned char low = 0x80;  // bounds of the second byte, narrower after some leads
  unsigned char high = 0xBF;
  char32_t value = 0;
  // Leads 0x80 to 0xC1 fall through to invalid: they are continuation bytes or could begin only
  // overlong forms.
  if (inRange(lead, 0xC2, 0xDF)) {
    size = 2;
    value = lead & 0x1F;
  } else if (inRange(lead, 0xE0, 0xEF)) {
    size = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (inRange(lead, 0xF0, 0xF4)) {
    size = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {invalid, 1};
  }
  // Checked before the loop, so byte() stays inside the text.
  if (pos + size > text.size()) return {invalid, 1};
  for (std::size_t i = 1; i < size; ++i) {
    const unsigned char next = byte(i);
    // A bad byte costs the lead alone, so decoding resumes at the next byte, which may begin a
    // valid sequence.
    if (i == 1 ? !inRange(next, low, high) : !inRange(next, 0x80, 0xBF)) return {invalid, 1};
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  return {value, size};
}

std::size_t count(std::string_view text) {
  std::size_t runes = 0;
  for (std::size_t pos = 0; pos < text.size(); ++runes)
    pos += static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : decode(text, pos).size;
  return runes;
}

std::string sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;  // the text before this is in `out`; valid runs are copied whole
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Rune rune = decode(text, pos);
    if (rune.value == invalid) {
      // Copies the valid run before the bad byte, then the replacement; the next run starts after
      // that byte.
      out.append(text.substr(copied, pos - copied)).append("\xEF\xBF\xBD");
      copied = pos + rune.size;
    }
    pos += rune.size;
  }
  // Valid text arrives here with copied at 0 and is copied in one go.
  out.append(text.substr(copied));
  return out;
}

}  // namespace velbrook::core::utf8
