#pragma once

#include <string>
#include <string_view>

namespace velbrook::web {

class Engine;

// Serves the requests that `bytes` holds, as one connection from `peer` would carry them, without
// any socket: each complete request is parsed by the same HTTP parser and body limit as the
// server's, served by the engine, and its answer appended to the result as it would be written.
// Parsing stops at the first malformed request, after the server's rejection of it, at an
// incomplete one, and after an answer that closes the connection.
std::string serveRaw(const Engine& engine, std::string_view bytes, std::string_view peer);

}  // namespace velbrook::web
