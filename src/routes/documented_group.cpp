/*
 * Enters a route in the engine and records it for the API document in one step, refusing with an
 * exception any route whose documentation is incomplete or disagrees with its pattern. A mismatch
 * thus stops set-up instead of reaching the published document.
 */
#include "routes/documented_group.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace velbrook::routes {

namespace {

// The names of the pattern's ":name" segments, in order.
std::vector<std::string_view> patternParams(std::string_view pattern) {
  std::vector<std::string_view> names;
  for (std::size_t at = pattern.find("/:"); at != std::string_view::npos;
       at = pattern.find("/:", at + 1)) {
    std::string_view rest = pattern.substr(at + 2);
    // With no further slash, find gives npos and substr takes the rest: "/carts/:id/items/:itemId"
    // yields "id", then "itemId".
    names.push_back(rest.substr(0, rest.find('/')));
  }
  return names;
}

std::vector<std::string_view> documentedPathParams(const docs::Operation& operation) {
  std::vector<std::string_view> names;
  for (const docs::Param& param : operation.params) {
    if (param.in == docs::In::Path) names.push_back(param.name);
  }
  return names;
}

}  // namespace

void DocumentedGroup::handle(std::string_view method, std::string_view path, web::Handler handler,
                             docs::Operation operation) const {
  // The full pattern, group prefix included, is known only from this call, and the checks need it.
  std::string pattern = group_.handle(method, path, {std::move(handler)});
  auto refuse = [&](std::string_view why) {
    throw std::invalid_argument(std::string(method) + " " + pattern + ": " + std::string(why));
  };
  if (operation.tag.empty() || operation.summary.empty() || operation.responses.empty()) {
    refuse("its documentation needs a tag, a summary and responses");
  }
  // Compares names and order, so swapped parameters are refused too.
  if (patternParams(pattern) != documentedPathParams(operation)) {
    refuse("the documented path parameters differ from the pattern's");
  }
  if (revalidation_ == Revalidation::ETag && method == "GET") operation.responses.push_back(304);
  // Administrator sets both flags, BearerToken only the first.
  routes_->push_back(docs::Route{std::string(method), std::move(pattern),
                                 security_ != Security::None, std::move(operation),
                                 security_ == Security::Administrator});
}

}  // namespace velbrook::routes
