#include "docs/registry.hpp"

#include <map>
#include <mutex>

namespace velbrook::docs {

namespace {

// Registered while the routes are entered, read by every request for the document.
struct Registry {
  std::mutex mutex;
  std::map<std::string, SwaggerInfo, std::less<>> entries;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void Register(SwaggerInfo info) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::string name = info.instanceName;
  r.entries.insert_or_assign(std::move(name), std::move(info));
}

std::optional<std::string> ReadDoc(std::string_view instanceName) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.entries.find(instanceName);
  if (found == r.entries.end()) return std::nullopt;
  return found->second.ReadDoc();
}

}  // namespace velbrook::docs
