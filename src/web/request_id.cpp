#include "web/request_id.hpp"

#include <stdexcept>
#include <utility>

#include "core/request_scope.hpp"
#include "pkg/crypto/hex_digest.hpp"

namespace velbrook::web {

bool validRequestID(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string newRequestID() {
  // The secure source never fails once seeded; an id is no secret, but it must not repeat.
  auto id = crypto::randomHex(16);
  if (!id) throw std::runtime_error("no random bytes for a request id");
  return std::move(*id);
}

Handler requestID() {
  return [](Context& ctx) {
    std::string id = ctx.firstHeader("X-Request-ID");
    if (!validRequestID(id)) id = newRequestID();
    ctx.setHeader("X-Request-ID", id);
    ctx.set(std::string(kRequestIDKey), id);
    // The rest of the chain runs on this thread: what it logs below the web layer (statements)
    // names the request too.
    core::RequestScope scope(std::move(id));
    ctx.next();
  };
}

}  // namespace velbrook::web
