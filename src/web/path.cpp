/*
 * Normalises slash-separated paths and rewrites route patterns for display, working on string
 * views without keeping state.
 */
#include "web/path.hpp"

#include <vector>

#include "core/text.hpp"

namespace velbrook::web {

std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> kept;
  for (std::string_view segment : core::split(path, '/')) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(segment);
  }
  if (kept.empty()) return "/";
  std::string clean;
  clean.reserve(path.size() + 1);
  for (std::string_view segment : kept)
    clean.append("/").append(segment);
  return clean;
}

std::string templatedPath(std::string_view pattern) {
  std::string path;
  std::size_t start = 0;
  while (start < pattern.size()) {
    // Searching from one past start skips the slash that opens this segment. At the last segment
    // find gives npos, which substr clamps and which ends the loop: "/a/:id" is taken as "/a",
    // then "/:id".
    std::size_t end = pattern.find('/', start + 1);
    std::string_view segment = pattern.substr(start, end - start);
    if (segment.starts_with("/:")) {
      path += "/{" + std::string(segment.substr(2)) + "}";
    } else {
      path += segment;
    }
    start = end;
  }
  return path;
}

}  // namespace velbrook::web
