#include "web/conditional_get.hpp"

#include <openssl/evp.h>

#include <array>

#include "core/text.hpp"

namespace velbrook::web {

std::string entityTag(std::string_view body) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(body.data(), body.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag = "\"";
  for (unsigned int i = 0; i < 16 && i < length; ++i) {
    tag += kHex[digest[i] >> 4];
    tag += kHex[digest[i] & 0xf];
  }
  tag += '"';
  return tag;
}

bool noneMatchHits(std::string_view ifNoneMatch, std::string_view tag) {
  for (std::string_view item : core::split(ifNoneMatch, ',')) {
    item = core::trimSpace(item);
    if (item == "*") return true;
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == tag) return true;
  }
  return false;
}

Handler conditionalGet() {
  return [](Context& ctx) {
    ctx.next();
    if (ctx.method() != "GET" || ctx.status() != 200) return;
    std::string tag = entityTag(ctx.responseBody());
    const std::string asked = ctx.header("If-None-Match");
    ctx.setHeader("Cache-Control", "no-cache");
    if (!asked.empty() && noneMatchHits(asked, tag)) {
      ctx.respond(304, "", {});
    }
    ctx.setHeader("ETag", std::move(tag));
  };
}

}  // namespace velbrook::web
