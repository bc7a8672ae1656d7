#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velbrook::core {

// The variable's value, or the empty text when it is unset.
std::string getEnv(const char* name);

using EnvEntries = std::vector<std::pair<std::string, std::string>>;

// Parses the text of a .env file: NAME=value lines, blank lines and # comments ignored, an
// optional leading "export", values bare or in single or double quotes. Nothing when malformed.
std::optional<EnvEntries> parseDotEnv(std::string_view text);

// Sets each variable of the file that the environment does not hold yet. False when the file
// is missing, unreadable or malformed; a malformed file sets nothing.
bool loadDotEnv(const std::string& path);

}  // namespace velbrook::core
