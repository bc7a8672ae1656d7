#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velbrook::docs {

// A registered API description: the document template and the values filled into it.
struct SwaggerInfo {
  std::string version{};
  std::string host{};
  std::string basePath{};
  std::vector<std::string> schemes{};
  std::string title{};
  std::string description{};
  std::string instanceName{};
  std::string swaggerTemplate{};
  std::string leftDelim = "{{";
  std::string rightDelim = "}}";

  // The template with the values filled in; the template text itself when it cannot be filled.
  std::string ReadDoc() const;
};

// The template's placeholders replaced: "{{.Name}}" by the value's text JSON-escaped,
// "{{escape .Name}}" likewise, "{{marshal .Name}}" by the value in JSON form (the schemes as
// an array). Nothing when a placeholder is unknown or unterminated.
std::optional<std::string> fillTemplate(const SwaggerInfo& info);

}  // namespace velbrook::docs
