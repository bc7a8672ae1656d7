#pragma once

// What the fuzz targets share: a check that stops the run with a message libFuzzer reports
// together with the input that broke it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velbrook::fuzz {

inline void check(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Splits `rest` at the first `separator`: the part before it is returned, `rest` keeps the part
// after it (or becomes empty).
inline std::string_view take(std::string_view& rest, char separator) {
  std::size_t at = rest.find(separator);
  std::string_view head = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return head;
}

// Doubles read back by Boost.JSON 1.81, which may miss far exponents by a few units in the last
// place (subnormals by more).
inline bool nearlyEqual(double a, double b) {
  if (a == b) return true;
  double scale = std::max(std::abs(a), std::abs(b));
  return scale < 1e-300 || std::abs(a - b) <= 1e-13 * scale;
}

}  // namespace velbrook::fuzz
