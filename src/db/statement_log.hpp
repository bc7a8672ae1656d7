#pragma once

// The statement log on standard output: failed statements and slow ones, and lookups that found
// nothing. Entries go through core::standardOutput(), as the request log's lines do.

#include <chrono>
#include <cstdint>
#include <source_location>
#include <string_view>

namespace velbrook::db {

inline constexpr std::chrono::milliseconds kSlowStatement{200};
inline constexpr std::string_view kSlowStatementText = "SLOW SQL >= 200ms";

// "\r\n<local time> <file>:<line> <message>\n[<ms>ms] [rows:<rows>] <sql>"; rows below zero
// print as "-" (not known).
void logStatement(std::source_location where, std::string_view message,
                  std::chrono::nanoseconds elapsed, std::int64_t rows, std::string_view sql);

// "\r\n<local time> <file>:<line>\n[error] <message>": a failure that belongs to no statement.
void logError(std::source_location where, std::string_view message);

}  // namespace velbrook::db
