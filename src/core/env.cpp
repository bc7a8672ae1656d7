/*
 * Reads environment variables and fills in unset ones from a .env file. loadDotEnv reads the whole
 * file and parseDotEnv checks every line before the first variable is set, so one bad line leaves
 * the environment untouched. An empty optional travels up from the helpers to mean malformed,
 * while an empty string is a valid value. Since setenv can race with getenv in other threads,
 * loading belongs before they start.
 */
#include "core/env.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/text.hpp"

namespace velbrook::core {

std::string getEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

namespace {

bool validName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Double-quoted values understand the usual escapes; single-quoted ones are literal.
std::optional<std::string> unquote(std::string_view value) {
  // The caller must pass a non-empty value, as parseValue does.
  char quote = value.front();
  // The size check refuses a lone quote, which would be its own closing quote. Text after the
  // closing quote, even a comment, also makes the value malformed.
  if (value.size() < 2 || value.back() != quote) return std::nullopt;
  std::string_view inner = value.substr(1, value.size() - 2);
  if (quote == '\'') {
    if (inner.find('\'') != std::string_view::npos) return std::nullopt;
    return std::string(inner);
  }
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '"') return std::nullopt;
    if (c != '\\' || i + 1 == inner.size()) {
      out += c;
      continue;
    }
    // Taking the escaped character here keeps \" from reaching the bare-quote check above; an
    // unknown escape such as \d gives just d.
    char next = inner[++i];
    switch (next) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        out += next;
        break;
    }
  }
  return out;
}

// For a bare value, a#b stays whole and a #b becomes a.
std::optional<std::string> parseValue(std::string_view raw) {
  std::string_view value = trimSpace(raw);
  if (value.empty()) return std::string();
  if (value.front() == '"' || value.front() == '\'') return unquote(value);
  // A bare value ends at an inline comment that follows white space.
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '#' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
      value = trimSpace(value.substr(0, i));
      break;
    }
  }
  return std::string(value);
}

}  // namespace

std::optional<EnvEntries> parseDotEnv(std::string_view text) {
  EnvEntries entries;
  for (std::string_view line : splitLines(text)) {
    std::string_view content = trimSpace(line);
    if (content.empty() || content.front() == '#') continue;
    if (content.starts_with("export ") || content.starts_with("export\t")) {
      content = trimSpace(content.substr(7));
    }
    // The first = splits the line, so A=b=c gives A the value b=c.
    std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = trimSpace(content.substr(0, eq));
    if (!validName(name)) return std::nullopt;
    std::optional<std::string> value = parseValue(content.substr(eq + 1));
    if (!value) return std::nullopt;
    entries.emplace_back(std::string(name), std::move(*value));
  }
  return entries;
}

bool loadDotEnv(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream buffer;
  buffer << file.rdbuf();
  if (file.bad()) return false;
  std::optional<EnvEntries> entries = parseDotEnv(buffer.str());
  if (!entries) return false;
  // The final 0 keeps a value already present, so the environment wins over the file, and the
  // first of two lines with the same name wins.
  for (const auto& [name, value] : *entries)
    setenv(name.c_str(), value.c_str(), 0);
  return true;
}

}  // namespace velbrook::core
