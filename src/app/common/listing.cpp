/*
 * Reads the query parameters of the list routes and builds the links between pages. The readers in
 * detail turn text into a value or an error whose message names the parameter or key at fault, so
 * it can be understood without the request. pageLinks works the other way, from the current
 * request and its paging values to the text of the links.
 */
#include "app/common/listing.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>
#include <cmath>

#include "core/text.hpp"
#include "core/utf8.hpp"

namespace velbrook::app {

namespace detail {

core::Result<std::uint64_t> readCount(std::string_view param, const std::string& text,
                                      std::uint64_t min, std::uint64_t max) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  // from_chars takes no leading space or plus sign, and for an unsigned value no minus. It stops
  // at the first other character, so the test against end is what refuses "12x"; a number too
  // large for 64 bits comes back as an error code.
  if (text.empty() || ec != std::errc() || at != end || value < min || value > max) {
    // The bounds pick the message, and the order counts: a largest possible max means a record id,
    // even if min is 0. With min 1 and max 100, "0" gets "from 1 to 100".
    if (max == UINT64_MAX) return core::fail(fmt::format("{} must be a record id", param));
    if (min == 0) return core::fail(fmt::format("{} must be a whole number from 0", param));
    return core::fail(fmt::format("{} must be a whole number from {} to {}", param, min, max));
  }
  return value;
}

core::Result<double> readNumber(std::string_view param, const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  // from_chars accepts "inf" and "nan" as numbers, so the finite check has to refuse them; "1e3"
  // passes as 1000.
  if (text.empty() || ec != std::errc() || at != end || !std::isfinite(value)) {
    return core::fail(fmt::format("{} must be a number", param));
  }
  return value;
}

core::Result<void> checkSearch(std::string_view param, const std::string& text) {
  // Trimmed first, so spaces around the words do not help to reach the minimum.
  if (core::utf8::count(core::trimSpace(text)) < kMinSearchLength) {
    return core::fail(fmt::format("{} must be at least {} characters", param, kMinSearchLength));
  }
  return {};
}

// Keeps the keys in the order sent: "-title,id" gives title descending, then id ascending. Whether
// a key exists is not checked here; sortKeyUnknown words that error.
core::Result<std::vector<std::pair<std::string, bool>>> readSort(const std::string& text) {
  std::vector<std::pair<std::string, bool>> keys;
  for (std::string_view item : core::split(text, ',')) {
    const bool descending = item.starts_with('-');
    if (descending) item.remove_prefix(1);
    // Tested after the sign is removed, so a lone "-" is refused too.
    if (item.empty()) return core::fail("sort must list keys separated by commas");
    // Compares names without the sign, so "title,-title" counts as a repeat.
    for (const auto& [name, _] : keys) {
      if (name == item) return core::fail(fmt::format("sort names {} twice", item));
    }
    keys.emplace_back(std::string(item), descending);
  }
  return keys;
}

core::Error sortKeyUnknown(std::string_view key, const std::vector<std::string_view>& known) {
  return core::Error{fmt::format("sort key {} is not one of {}", key, fmt::join(known, ", "))};
}

core::Error boundsCrossed(std::string_view low, std::string_view high) {
  return core::Error{fmt::format("{} must not be greater than {}", low, high)};
}

std::string sortDescription(const std::vector<std::string_view>& known) {
  return fmt::format("comma-separated keys of {}, each with '-' in front for descending",
                     fmt::join(known, ", "));
}

}  // namespace detail

std::string pageLinks(const web::Context& ctx, std::uint64_t limit, bool byOffset,
                      std::uint64_t offset, std::optional<std::uint64_t> lastID, bool more) {
  const std::string& target = ctx.target();
  // Without a '?' find returns npos, and substr then keeps the whole target.
  const std::string path = target.substr(0, target.find('?'));
  // The request's own parameters, paging aside, in the order sent.
  std::string kept;
  for (std::string_view pair : core::split(ctx.rawQuery(), '&')) {
    std::string_view key = pair.substr(0, pair.find('='));
    // Paging parameters are dropped because each link adds its own; keeping them would send limit
    // twice.
    if (pair.empty() || key == "limit" || key == "offset" || key == "after") continue;
    kept += std::string(pair) + "&";
  }
  // Each kept pair ends in '&', so limit can follow directly, also when nothing was kept.
  const auto link = [&](std::string_view paging, std::string_view rel) {
    return fmt::format("<{}?{}limit={}{}>; rel=\"{}\"", path, kept, limit, paging, rel);
  };
  std::string links = link("", "first");
  if (more) {
    // By offset, 20 with limit 10 leads to 30; otherwise the next page starts after the last id,
    // so lastID should be set whenever more is true.
    links += ", " + link(byOffset ? fmt::format("&offset={}", offset + limit)
                                  : fmt::format("&after={}", lastID.value_or(0)),
                         "next");
  }
  if (byOffset && offset > 0) {
    // The values are unsigned, so subtracting a larger limit would wrap round: offset 5 with limit
    // 10 goes back to 0, offset 25 to 15.
    links += ", " + link(fmt::format("&offset={}", offset > limit ? offset - limit : 0), "prev");
  }
  return links;
}

}  // namespace velbrook::app
