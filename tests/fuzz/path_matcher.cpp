// The router's path matching. Input: one pattern to register next to a fixed table of the
// service's pattern shapes, then lines of "METHOD path" to match. A match must give back the
// path when its parameters are put into its pattern.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/text.hpp"
#include "fuzz/check.hpp"
#include "web/path_matcher.hpp"

using namespace velbrook;

namespace {

void addTable(web::PathMatcher& router) {
  for (const char* pattern :
       {"/swagger/*any", "/api/v1/auth/login", "/api/v1/me", "/api/v1/settings",
        "/api/v1/settings/heroes", "/api/v1/settings/heroes/:id", "/api/v1/shop/products/:id",
        "/api/v1/shop/cart/items/:itemId", "/api/v1/blog/posts/:id/comments"}) {
    router.add("GET", pattern, {});
  }
  router.add("PUT", "/api/v1/settings/heroes/:id", {});
  router.add("DELETE", "/api/v1/shop/cart/items/:itemId", {});
}

// The pattern with each ":name" and "*name" segment replaced by its parameter's value.
std::string expand(std::string_view pattern, const web::Params& params) {
  std::string path;
  std::size_t used = 0;
  for (std::string_view segment : core::split(pattern.substr(1), '/')) {
    bool param = segment.starts_with(':');
    if (!param && !segment.starts_with('*')) {
      path.append("/").append(segment);
      continue;
    }
    fuzz::check(used < params.size() && params[used].first == segment.substr(1),
                "parameters do not follow the pattern");
    const std::string& value = params[used++].second;
    if (param) {
      fuzz::check(!value.empty() && value.find('/') == std::string::npos,
                  "a \":\" parameter is empty or spans segments");
      path += '/';
    }
    path += value;
  }
  fuzz::check(used == params.size(), "more parameters than the pattern has");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  web::PathMatcher router;
  addTable(router);
  std::string_view pattern = fuzz::take(rest, '\n');
  try {
    router.add("GET", pattern, {});
  } catch (const std::invalid_argument&) {
  }
  while (!rest.empty()) {
    std::string_view line = fuzz::take(rest, '\n');
    std::string_view method = fuzz::take(line, ' ');
    web::Params params;
    const web::Route* route = router.match(method, line, params);
    if (!route) continue;
    fuzz::check(expand(route->pattern, params) == line, "a match does not give back its path");
  }
  return 0;
}
