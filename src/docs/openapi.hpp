#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "docs/operation.hpp"

namespace velbrook::docs {

// What the steps around the handlers add to the operations, by kind of route.
struct Conventions {
  std::vector<Response> policy{};     // the answers of the steps in front of every API route
  std::vector<Header> counted{};      // the headers of an answer the rate limiter counted
  std::vector<Header> paged{};        // the headers of a list's 200 (when paged)
  std::vector<Header> revalidated{};  // the headers of a public read's 200 and 304
  Response signedIn{401};             // the bearer token guard's refusal
  Response administrator{403};        // the administrator guard's refusal
};

struct Info {
  std::string_view title;
  std::string_view version;
  std::string_view description;
};

// The OpenAPI 3.1 document of the documented routes: each route's own answers, those it is
// documented as also giving, 400 where it reads a body, a path id or query parameters, the
// guards' refusals on guarded routes and the policy's answers everywhere, each with the schema
// of its body and the headers it may carry. Throws std::invalid_argument for a success answer
// without a declared body, a status without a reason phrase, or two kinds of one name.
std::string openAPIDocument(const Routes& routes, const Conventions& conventions, const Info& info);

}  // namespace velbrook::docs
