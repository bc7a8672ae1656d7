#pragma once

#include <array>
#include <charconv>
#include <concepts>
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

// The decimal digits of an integer, appended.
template <std::integral Number>
void appendNumber(std::string& out, Number number) {
  std::array<char, 24> digits{};
  out.append(digits.data(),
             std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr);
}

}  // namespace velbrook::core
