#pragma once

#include <string>
#include <string_view>

#include "web/context.hpp"

namespace velbrook::web {

// Middleware that turns an exception escaping the later steps into status 500 with an empty
// body (unless an answer was already given) and reports it on standard error with the request
// and the call stack.
Handler recovery();

// The request line and headers, with secret query values redacted and credential headers
// (Authorization, Cookie) shown as "Name: *".
std::string requestDump(const Context& ctx);

// Reports an answer that could not be delivered because the client went away.
void reportBrokenConnection(const Context& ctx, std::string_view error);

}  // namespace velbrook::web
