#pragma once

#include <string>
#include <string_view>

namespace velbrook::web {

// The shortest rooted path naming the same place: one leading "/", no empty or "." segments,
// each ".." resolved against the segment before it (or dropped at the root), no trailing "/".
std::string cleanPath(std::string_view path);

// A route pattern as documents and metrics show it: ":id" segments written as "{id}".
std::string templatedPath(std::string_view pattern);

}  // namespace velbrook::web
