#pragma once

#include <string>
#include <string_view>

#include "core/clock.hpp"

namespace velbrook::core {

enum class LogFormat {
  Text,  // the request log's and statement log's own line layouts
  Json,  // one JSON object per entry, on one line
};

// LOG_FORMAT ("json", any case, for Json; anything else is Text), read on the first call.
LogFormat logFormat();

// A log entry's time: local, to the millisecond, with its offset ("2026-12-18T04:50:01.234+0100").
std::string logTime(Time time);

// `text` as a JSON string (quotes included) appended to `out`: quote, backslash and control
// characters escaped, bytes that are not UTF-8 replaced by U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace velbrook::core
