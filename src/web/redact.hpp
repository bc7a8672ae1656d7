#pragma once

#include <string>
#include <string_view>

namespace velbrook::web {

// The query with the values of the parameters that carry one-time secrets (`token`, `code`,
// `state`; names compared after decoding, ignoring case) replaced by "REDACTED", for logs.
// Everything else stays exactly as sent.
std::string redactQuery(std::string_view rawQuery);

// The request target (path and query) with its query redacted.
std::string redactTarget(std::string_view target);

// Request headers whose whole value is a credential: Authorization, Proxy-Authorization, Cookie.
bool isSecretHeader(std::string_view name);

}  // namespace velbrook::web
