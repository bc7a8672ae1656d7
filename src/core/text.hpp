#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velbrook::core {

// Strips ASCII white space (space, tab, CR, LF, VT, FF) from both ends.
std::string_view trimSpace(std::string_view text);

// Lines split at LF, with a CR before the LF dropped.
std::vector<std::string_view> splitLines(std::string_view text);

// Pieces between separators, empty pieces kept.
std::vector<std::string_view> split(std::string_view text, char separator);

std::string toLower(std::string_view text);

bool equalsIgnoreCase(std::string_view a, std::string_view b);

// A fraction of `decimals` digits (".125" for 125 of 3, ".5" for 500 of 3, nothing for 0) with
// its trailing zeros dropped, written at `at`, which has room for decimals + 1 characters;
// gives the end.
char* putFraction(char* at, std::uint64_t fraction, int decimals);

// The decimal digits of an integer, appended.
template <std::integral Number>
void appendNumber(std::string& out, Number number) {
  std::array<char, 24> digits{};
  out.append(digits.data(),
             std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr);
}

}  // namespace velbrook::core
