/*
 * Lets a GET answer finish first, hashes its body into a tag, and swaps the answer for an empty
 * 304 when the request already named that tag.
 */
#include "web/conditional_get.hpp"

#include "core/text.hpp"
#include "pkg/crypto/hex_digest.hpp"

namespace velbrook::web {

std::string entityTag(std::string_view body) {
  return "\"" + crypto::sha256Hex(body).substr(0, 32) + "\"";
}

bool noneMatchHits(std::string_view ifNoneMatch, std::string_view tag) {
  for (std::string_view item : core::split(ifNoneMatch, ',')) {
    item = core::trimSpace(item);
    if (item == "*") return true;
    // Dropping the prefix lets W/"ab" match the strong tag "ab".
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
    // Set after the branch so the 304 carries the tag too; the comparison has finished reading it.
    ctx.setHeader(kEntityTagHeader, std::move(tag));
  };
}

}  // namespace velbrook::web
