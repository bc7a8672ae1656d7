/*
 * ASCII text helpers that ignore the locale; trimming and splitting return views into the caller's
 * text, which must outlive them.
 */
#include "core/text.hpp"

#include <algorithm>

namespace velbrook::core {

namespace {
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

std::string_view trimSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

// There is one piece more than there are separators: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines = split(text, '\n');
  for (auto& line : lines) {
    // This also drops a CR at the end of a last line that has no LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return lines;
}

std::string toLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

// Shortens the number first, then writes the digits from right to left: 120 of 3 becomes 12 of 2
// and gives ".12".
char* putFraction(char* at, std::uint64_t fraction, int decimals) {
  if (fraction == 0) return at;
  // Nanoseconds that are whole milliseconds, the form stored time stamps take: six zeros at once.
  if (decimals >= 6 && fraction % 1'000'000 == 0) {
    fraction /= 1'000'000;
    decimals -= 6;
  }
  // Ends because fraction is not zero here; zero has returned above and would loop forever.
  while (fraction % 10 == 0) {
    fraction /= 10;
    --decimals;
  }
  *at++ = '.';
  char* const end = at + decimals;
  // Filling all the places keeps leading zeros: 5 of 3 gives ".005".
  for (char* digit = end; digit != at; fraction /= 10)
    *--digit = static_cast<char>('0' + fraction % 10);
  return end;
}

}  // namespace velbrook::core
