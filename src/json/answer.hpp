#pragma once

// Answering in JSON through the HTTP engine's context (anything with beginResponse(status,
// contentType) returning the body buffer): the body is streamed straight into that buffer.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "json/writer.hpp"

namespace velbrook::json {

inline constexpr std::string_view kContentType = "application/json; charset=utf-8";

// `write(writer)` writes the one JSON value of the answer. `expectedSize` bytes are made room
// for first: a long answer that grows step by step copies itself at every step.
template <class Context, class Write>
void respond(Context& ctx, int status, Write&& write, std::size_t expectedSize = 0) {
  std::string& body = ctx.beginResponse(status, kContentType);
  body.reserve(expectedSize);
  Writer writer(body);
  std::forward<Write>(write)(writer);
}

// {"error": text}
template <class Context>
void respondError(Context& ctx, int status, std::string_view text) {
  respond(ctx, status, [&](Writer& w) { w.beginObject().member("error", text).endObject(); });
}

// {"message": text}
template <class Context>
void respondMessage(Context& ctx, int status, std::string_view text) {
  respond(ctx, status, [&](Writer& w) { w.beginObject().member("message", text).endObject(); });
}

}  // namespace velbrook::json
