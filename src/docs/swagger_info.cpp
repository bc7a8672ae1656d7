/*
 * Fills a document template with the values of a SwaggerInfo. fillTemplate copies the text between
 * placeholders and hands each placeholder's inside to evaluate, which looks the field up and
 * writes it as JSON, with or without quotes. One failing placeholder gives up the whole fill, and
 * ReadDoc then returns the raw template.
 */
#include "docs/swagger_info.hpp"

#include <variant>

#include "core/text.hpp"
#include "json/writer.hpp"

namespace velbrook::docs {

namespace {

using FieldValue = std::variant<const std::string*, const std::vector<std::string>*>;

// Names include their leading dot. The result points into `info`, so it must not outlive it.
std::optional<FieldValue> field(const SwaggerInfo& info, std::string_view name) {
  if (name == ".Version") return &info.version;
  if (name == ".Host") return &info.host;
  if (name == ".BasePath") return &info.basePath;
  if (name == ".Schemes") return &info.schemes;
  if (name == ".Title") return &info.title;
  if (name == ".Description") return &info.description;
  return std::nullopt;
}

std::string marshal(const FieldValue& value) {
  std::string text;
  json::Writer w(text);
  if (const auto* list = std::get_if<const std::vector<std::string>*>(&value)) {
    w.beginArray();
    for (const std::string& item : **list)
      w.string(item);
    w.endArray();
  } else {
    w.string(*std::get<const std::string*>(value));
  }
  return text;
}

// A text JSON-escaped, without its quotes; nothing for a list.
std::optional<std::string> escape(const FieldValue& value) {
  if (!std::holds_alternative<const std::string*>(value)) return std::nullopt;
  std::string quoted = marshal(value);
  // marshal puts one quote at each end, so a"b becomes the six characters "a\"b" and the middle
  // four, a\"b, are kept.
  return quoted.substr(1, quoted.size() - 2);
}

// One action between the delimiters: a field, optionally behind "marshal" or "escape".
std::optional<std::string> evaluate(const SwaggerInfo& info, std::string_view action) {
  action = core::trimSpace(action);
  std::string_view function;
  if (std::size_t space = action.find(' '); space != std::string_view::npos) {
    function = action.substr(0, space);
    action = core::trimSpace(action.substr(space + 1));
  }
  std::optional<FieldValue> value = field(info, action);
  if (!value) return std::nullopt;
  if (function == "marshal") return marshal(*value);
  // A list has no unquoted form, so .Schemes fills only behind "marshal"; bare or behind "escape"
  // it fails.
  if (function.empty() || function == "escape") return escape(*value);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> fillTemplate(const SwaggerInfo& info) {
  const std::string_view text = info.swaggerTemplate;
  if (info.leftDelim.empty() || info.rightDelim.empty()) return std::nullopt;
  std::string filled;
  // `done` is where the uncopied template text starts. In "v{{.Version}}!" open is 1, begin 3,
  // close 11 and done becomes 13, leaving "!" for the final append. The search runs over the
  // template alone, so delimiters inside a filled value are not expanded.
  std::size_t done = 0;
  while (true) {
    std::size_t open = text.find(info.leftDelim, done);
    if (open == std::string_view::npos) break;
    std::size_t begin = open + info.leftDelim.size();
    std::size_t close = text.find(info.rightDelim, begin);
    if (close == std::string_view::npos) return std::nullopt;
    std::optional<std::string> value = evaluate(info, text.substr(begin, close - begin));
    if (!value) return std::nullopt;
    filled.append(text.substr(done, open - done)).append(*value);
    done = close + info.rightDelim.size();
  }
  filled.append(text.substr(done));
  return filled;
}

std::string SwaggerInfo::ReadDoc() const {
  return fillTemplate(*this).value_or(swaggerTemplate);
}

}  // namespace velbrook::docs
