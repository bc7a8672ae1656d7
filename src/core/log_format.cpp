/*
 * Serves logs that come as text or JSON: the layout choice, the time stamp and string escaping.
 */
#include "core/log_format.hpp"

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"

namespace velbrook::core {

LogFormat logFormat() {
  static const LogFormat format =
      equalsIgnoreCase(trimSpace(getEnv("LOG_FORMAT")), "json") ? LogFormat::Json : LogFormat::Text;
  return format;
}

std::string logTime(Time time) {
  // The remainder is the part below a second, padded to three digits: 1234 ms gives .234 and 1005
  // ms gives .005.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  return formatLocal(time, "%Y-%m-%dT%H:%M:%S") + fmt::format(".{:03}", millis) +
         formatLocal(time, "%z");
}

void appendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      // Decoding by whole sequence keeps valid text unchanged; an invalid byte has size 1, so the
      // scan goes on right after it.
      const utf8::Rune rune = utf8::decode(text, pos);
      out.append(rune.value == utf8::invalid ? std::string_view("\ufffd")
                                             : text.substr(pos, rune.size));
      pos += rune.size;
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      out.append(fmt::format("\\u{:04x}", c));
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++pos;
  }
  out.push_back('"');
}

}  // namespace velbrook::core
