#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace velbrook::swaggerui {

// A file built into the binary (see CMakeLists.txt): the UI's page, style sheet and start-up
// script of our own, and the files taken from the Swagger UI distribution.
struct EmbeddedFile {
  std::string_view name;
  std::string_view content;
};

std::span<const EmbeddedFile> embeddedFiles();

std::optional<std::string_view> embeddedFile(std::string_view name);

}  // namespace velbrook::swaggerui
