#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/context.hpp"

namespace velbrook::web {

struct Route {
  std::string pattern;
  std::vector<Handler> handlers;  // group middleware first, then the route's own
  std::size_t index = 0;          // its place in PathMatcher::routes()
};

// A route as it was entered: method and full pattern.
struct RouteInfo {
  std::string method;
  std::string pattern;
};

// Routes by method and path pattern. A pattern is a path whose segments may be ":name" (one
// non-empty segment) or, last, "*name" (the rest of the path with its leading "/"). Static
// segments win over parameters, parameters over the rest; matching is case-sensitive.
class PathMatcher {
 public:
  PathMatcher();
  ~PathMatcher();
  PathMatcher(const PathMatcher&) = delete;
  PathMatcher& operator=(const PathMatcher&) = delete;

  // Throws std::invalid_argument for a malformed pattern, a second route with the same method
  // and pattern, or two parameter names at one position.
  void add(std::string_view method, std::string_view pattern, std::vector<Handler> handlers);

  // The route for a decoded path, with its parameters in `params`; nullptr when none.
  const Route* match(std::string_view method, std::string_view path, Params& params) const;

  // Every route entered, in the order of entry.
  const std::vector<RouteInfo>& routes() const { return routes_; }

 private:
  struct Node;
  using Children = std::vector<std::pair<std::string, std::unique_ptr<Node>>>;

  static std::unique_ptr<Node>& child(Children& children, std::string_view key);
  static const Route* find(const Node& node, std::string_view rest, Params& params);

  Children trees_;  // one tree per method
  std::vector<RouteInfo> routes_;
};

}  // namespace velbrook::web
