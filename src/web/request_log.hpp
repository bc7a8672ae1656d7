#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/log_format.hpp"
#include "web/context.hpp"

namespace velbrook::web {

// What one line of the request log tells.
struct RequestLogEntry {
  core::Time start;
  int status = 0;
  std::chrono::nanoseconds latency{0};
  std::string_view clientIP;
  std::string_view method;
  std::string_view path;  // with "?" and the query when there is one
  std::span<const std::string> errors;
  std::string_view requestID;  // "" when the request has none
};

// A latency cut to a steadier precision the longer it is (10 s over a minute, 10 ms over a
// second, 10 µs over a millisecond) and written like "1.23ms", "12.345µs", "1.5s", "1m30s".
std::string formatLatency(std::chrono::nanoseconds latency);

// The request log line, newline included, followed by one "Error #NN: text" line per error.
std::string formatRequestLogLine(const RequestLogEntry& entry, bool colours);

// The request log entry as one JSON object on one line: time, level (error for 5xx, warn for
// 4xx, else info), request_id, status, latency_ms, client, method, path and, when there are any,
// errors.
std::string formatRequestLogJson(const RequestLogEntry& entry);

// Middleware that logs each request to standard output after the rest of the chain ran, as text
// lines or, with LOG_FORMAT=json, JSON objects; colours only when standard output is a terminal.
// Secret query values are redacted. Lines are written by a background thread
// (core::standardOutput()).
Handler requestLogger();

}  // namespace velbrook::web
