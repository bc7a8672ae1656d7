#pragma once

#include <string>
#include <string_view>

#include "web/context.hpp"

namespace velbrook::web {

inline constexpr std::string_view kEntityTagHeader = "ETag";

// The strong entity tag of an answer's bytes: a quoted SHA-256 prefix (128 bits) in hex.
std::string entityTag(std::string_view body);

// Whether an If-None-Match value names `tag` (or is "*"); weak tags compare by their opaque part,
// as RFC 9110 has it for If-None-Match.
bool noneMatchHits(std::string_view ifNoneMatch, std::string_view tag);

// A middleware for routes whose GET answers depend on stored data only: a 200 answer gets an
// ETag over its bytes and "Cache-Control: no-cache" (a client must ask again, so a change shows
// on the next request), and a request whose If-None-Match names that tag is answered 304
// without a body. Other methods and statuses pass through unchanged.
Handler conditionalGet();

}  // namespace velbrook::web
