#pragma once

// Answering in JSON through the HTTP engine's context (anything with beginResponse(status,
// contentType) returning the body buffer): the body is streamed straight into that buffer.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "json/form.hpp"
#include "json/writer.hpp"

namespace velbrook::json {

inline constexpr std::string_view kContentType = "application/json; charset=utf-8";

// The answer of every failure: {"error": text}.
struct ErrorEnvelope {
  std::string_view Error;
  static constexpr auto form() {
    return Form{"ErrorEnvelope", std::tuple{key("error", &ErrorEnvelope::Error)}};
  }
};

// The answer of a step that has nothing else to show: {"message": text}.
struct MessageEnvelope {
  std::string_view Message;
  static constexpr auto form() {
    return Form{"MessageEnvelope", std::tuple{key("message", &MessageEnvelope::Message)}};
  }
};

// `write(writer)` writes the one JSON value of the answer. `expectedSize` bytes are made room
// for first: a long answer that grows step by step copies itself at every step.
template <class Context, class Write>
void respond(Context& ctx, int status, Write&& write, std::size_t expectedSize = 0) {
  std::string& body = ctx.beginResponse(status, kContentType);
  body.reserve(expectedSize);
  Writer writer(body);
  std::forward<Write>(write)(writer);
}

// An answer in its declared form.
template <class Context, HasForm T>
void respondForm(Context& ctx, int status, const T& answer) {
  respond(ctx, status, [&](Writer& w) { writeForm(w, answer); });
}

template <class Context>
void respondError(Context& ctx, int status, std::string_view text) {
  respondForm(ctx, status, ErrorEnvelope{text});
}

template <class Context>
void respondMessage(Context& ctx, int status, std::string_view text) {
  respondForm(ctx, status, MessageEnvelope{text});
}

}  // namespace velbrook::json
