#pragma once

#include <string>
#include <string_view>

#include "web/context.hpp"

namespace velbrook::web {

// The request value under which requestID() leaves the id.
inline constexpr std::string_view kRequestIDKey = "request_id";

// 1 to 128 characters of A-Z, a-z, 0-9, '.', '_' and '-'.
bool validRequestID(std::string_view id);

// 128 random bits as 32 lower-case hex characters.
std::string newRequestID();

// A middleware that names each request: the caller's X-Request-ID when it is valid, otherwise a
// new one. The id goes back in the answer's X-Request-ID and stays with the request (under
// kRequestIDKey) for the steps after it, and names the thread's work meanwhile
// (core::currentRequestID()).
Handler requestID();

}  // namespace velbrook::web
