#pragma once

#include <string_view>

namespace velbrook::core {

// One line on standard error, prefixed by the local "YYYY/MM/DD HH:MM:SS ", written in a
// single call so concurrent lines never interleave.
void logLine(std::string_view text);

// logLine, then end the process with status 1.
[[noreturn]] void fatal(std::string_view text);

}  // namespace velbrook::core
