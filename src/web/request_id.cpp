#include "web/request_id.hpp"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "core/request_scope.hpp"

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
  std::array<unsigned char, 16> bytes{};
  // The secure source never fails once seeded; an id is no secret, but it must not repeat.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("no random bytes for a request id");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (unsigned char byte : bytes) {
    id += kHex[byte >> 4];
    id += kHex[byte & 0xf];
  }
  return id;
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
