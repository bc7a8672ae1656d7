/*
 * Stores routes in one tree per method, with a level per path segment, and looks paths up by
 * walking down it. add() cuts the pattern at its slashes, creates missing nodes and hangs the
 * route on the last one. match() picks the tree and leaves the rest to the recursive find(), which
 * tries the alternatives at each node in order of precedence and takes back the parameters of a
 * branch that fails.
 */
#include "web/path_matcher.hpp"

#include <stdexcept>

namespace velbrook::web {

struct PathMatcher::Node {
  Children statics;
  std::string paramName;
  std::unique_ptr<Node> param;
  std::string restName;
  std::unique_ptr<Route> rest;
  std::unique_ptr<Route> route;
};

namespace {

[[noreturn]] void invalid(std::string_view pattern, std::string_view why) {
  throw std::invalid_argument("route " + std::string(pattern) + ": " + std::string(why));
}

}  // namespace

// Adds an empty slot for a new key, so the caller must fill a null result. The reference lasts
// only until the next insertion into the same vector.
std::unique_ptr<PathMatcher::Node>& PathMatcher::child(Children& children, std::string_view key) {
  for (auto& [name, node] : children) {
    if (name == key) return node;
  }
  children.emplace_back(std::string(key), nullptr);
  return children.back().second;
}

// Defined here, where Node is complete, because destroying the unique_ptrs in trees_ needs the
// full type.
PathMatcher::PathMatcher() = default;
PathMatcher::~PathMatcher() = default;

void PathMatcher::add(std::string_view method, std::string_view pattern,
                      std::vector<Handler> handlers) {
  if (!pattern.starts_with('/')) invalid(pattern, "must begin with \"/\"");
  std::unique_ptr<Node>& root = child(trees_, method);
  if (!root) root = std::make_unique<Node>();
  Node* node = root.get();
  std::string_view rest = pattern;
  auto route =
      std::make_unique<Route>(Route{std::string(pattern), std::move(handlers), routes_.size()});
  // rest begins with a slash on each pass. A trailing slash gives one more, empty segment, so "/a"
  // and "/a/" are different routes.
  while (!rest.empty()) {
    rest.remove_prefix(1);
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (segment.starts_with('*')) {
      if (!rest.empty()) invalid(pattern, "a \"*\" segment must come last");
      if (segment.size() == 1) invalid(pattern, "a \"*\" segment needs a name");
      if (node->rest) invalid(pattern, "already registered");
      node->restName = std::string(segment.substr(1));
      node->rest = std::move(route);
      routes_.push_back({std::string(method), std::string(pattern)});
      return;
    }
    if (segment.starts_with(':')) {
      std::string_view name = segment.substr(1);
      if (name.empty()) invalid(pattern, "a \":\" segment needs a name");
      if (node->param && node->paramName != name) {
        invalid(pattern, "parameter \":" + std::string(name) +
                             "\" conflicts with \":" + node->paramName + "\"");
      }
      if (!node->param) {
        node->param = std::make_unique<Node>();
        node->paramName = std::string(name);
      }
      node = node->param.get();
      continue;
    }
    std::unique_ptr<Node>& next = child(node->statics, segment);
    if (!next) next = std::make_unique<Node>();
    node = next.get();
  }
  if (node->route) invalid(pattern, "already registered");
  node->route = std::move(route);
  routes_.push_back({std::string(method), std::string(pattern)});
}

const Route* PathMatcher::match(std::string_view method, std::string_view path,
                                Params& params) const {
  // find() takes the first character of what is left for a "/": anything else names no route.
  if (!path.starts_with('/')) return nullptr;
  for (const auto& [name, root] : trees_) {
    if (name == method) return find(*root, path, params);
  }
  return nullptr;
}

// `rest` is the part of the path not matched yet: empty, or beginning with "/".
const Route* PathMatcher::find(const Node& node, std::string_view rest, Params& params) {
  if (rest.empty()) return node.route.get();
  std::string_view after = rest.substr(1);
  std::size_t slash = after.find('/');
  std::string_view segment = after.substr(0, slash);
  std::string_view remaining =
      slash == std::string_view::npos ? std::string_view() : after.substr(slash);
  for (const auto& [name, next] : node.statics) {
    if (name != segment) continue;
    if (const Route* route = find(*next, remaining, params)) return route;
    // Names are unique among the statics, so the parameter is tried next. With "/a/b" and "/:x/c"
    // entered, "/a/c" fails below "a" and then matches with x = "a".
    break;
  }
  if (node.param && !segment.empty()) {
    params.emplace_back(node.paramName, std::string(segment));
    if (const Route* route = find(*node.param, remaining, params)) return route;
    params.pop_back();
  }
  if (node.rest) {
    params.emplace_back(node.restName, std::string(rest));
    return node.rest.get();
  }
  return nullptr;
}

}  // namespace velbrook::web
