/*
 * Serves the embedded UI and the registered API document from one handler, choosing the file by
 * searching the raw request target for a known name. Name and text before it decide the answer:
 * the document is read from the registry per request, other files come from the embedded set. The
 * handler's copies share one State, whose prefix is written once and only read afterwards.
 */
#include "pkg/swaggerui/ui_handler.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "docs/registry.hpp"
#include "pkg/swaggerui/embedded.hpp"

namespace velbrook::swaggerui {

namespace {

constexpr std::string_view kDocument = "doc.json";
constexpr std::string_view kPage = "index.html";

std::string_view contentType(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  if (name.ends_with(".js")) return "application/javascript";
  if (name.ends_with(".png")) return "image/png";
  if (name.ends_with(".json")) return "application/json; charset=utf-8";
  return "application/octet-stream";
}

struct Found {
  std::size_t at = 0;
  std::string_view name;
};

// The earliest occurrence of a known name; of names starting there, the longest (so that
// "swagger-ui.css.map" is not taken for "swagger-ui.css").
std::optional<Found> findName(std::string_view target, const std::vector<std::string_view>& names) {
  std::optional<Found> best;
  for (std::string_view name : names) {
    std::size_t at = target.find(name);
    if (at == std::string_view::npos) continue;
    if (!best || at < best->at || (at == best->at && name.size() > best->name.size())) {
      best = Found{at, name};
    }
  }
  return best;
}

struct State {
  std::string instanceName;
  // Views, not copies: the embedded names must outlive the handler.
  std::vector<std::string_view> names;
  std::once_flag prefixSet;
  std::string prefix;
};

void notFound(web::Context& ctx) {
  ctx.respond(404, "text/plain; charset=utf-8", "Not Found");
}

}  // namespace

web::Handler uiHandler(std::string instanceName) {
  auto state = std::make_shared<State>();
  state->instanceName = std::move(instanceName);
  state->names.push_back(kDocument);
  for (const EmbeddedFile& file : embeddedFiles())
    state->names.push_back(file.name);

  return [state](web::Context& ctx) {
    const std::string& target = ctx.target();
    std::optional<Found> found = findName(target, state->names);
    if (!found) return notFound(ctx);
    std::string_view before = std::string_view(target).substr(0, found->at);
    // Runs for the first target with a known name, doc.json included: "/swagger/index.html" fixes
    // "/swagger/", after which "/other/swagger-ui.css" gets 404. Concurrent first requests wait
    // here until the prefix is set.
    std::call_once(state->prefixSet, [&] { state->prefix = std::string(before); });

    const std::string_view type = contentType(found->name);
    if (found->name == kDocument) {
      std::optional<std::string> document = docs::ReadDoc(state->instanceName);
      // An unregistered document gives an empty 500, still typed as JSON.
      if (!document) return ctx.respond(500, type, {});
      return ctx.respond(200, type, std::move(*document));
    }
    if (found->name != kPage && before != state->prefix) return notFound(ctx);
    // The dereference relies on the name having come from embeddedFiles(), as doc.json has
    // returned above.
    ctx.respond(200, type, std::string(*embeddedFile(found->name)));
  };
}

}  // namespace velbrook::swaggerui
