// The .env parser on arbitrary text. What it accepts must be names and values that, written
// back in double quotes, parse again to the same entries.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/env.hpp"
#include "fuzz/check.hpp"

using namespace velbrook;

namespace {

std::string quoted(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<core::EnvEntries> entries = core::parseDotEnv(text);
  if (!entries) return 0;
  std::string written;
  for (const auto& [name, value] : *entries) {
    fuzz::check(!name.empty() && name.find_first_of("= \t\r\n#") == std::string::npos,
                "an accepted name holds a separator");
    written += name + "=" + quoted(value) + "\n";
  }
  std::optional<core::EnvEntries> again = core::parseDotEnv(written);
  fuzz::check(again.has_value(), "accepted entries written back do not parse");
  fuzz::check(*again == *entries, "accepted entries written back parse to other entries");
  return 0;
}
