/*
 * Gives access by name to files linked into the program, through a list built from an
 * assembly-generated table.
 */
#include "pkg/swaggerui/embedded.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

// The table that the generated assembly file lays out next to the files it includes.
struct VelbrookEmbeddedEntry {
  // Order and sizes of these fields must match what the assembly lays out.
  const char* name;  // NUL-terminated
  const char* data;
  std::uint64_t size;
};

extern "C" const VelbrookEmbeddedEntry velbrook_swaggerui_files[];
extern "C" const std::uint64_t velbrook_swaggerui_files_count;

namespace velbrook::swaggerui {

std::span<const EmbeddedFile> embeddedFiles() {
  // Built once, on the first call. The entries are views into the program's own data, so nothing
  // is copied.
  static const std::vector<EmbeddedFile> files = [] {
    std::vector<EmbeddedFile> list;
    for (std::uint64_t i = 0; i < velbrook_swaggerui_files_count; ++i) {
      const VelbrookEmbeddedEntry& entry = velbrook_swaggerui_files[i];
      list.push_back({entry.name, std::string_view(entry.data, entry.size)});
    }
    return list;
  }();
  return files;
}

std::optional<std::string_view> embeddedFile(std::string_view name) {
  std::span<const EmbeddedFile> files = embeddedFiles();
  // A linear search for the exact, case-sensitive name.
  auto found = std::ranges::find(files, name, &EmbeddedFile::name);
  if (found == files.end()) return std::nullopt;
  return found->content;
}

}  // namespace velbrook::swaggerui
