#pragma once

// How a handler answers a failed step: each step declares its answer once, and the kind of the
// error picks between that answer and the resource's not-found answer.

#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "json/answer.hpp"
#include "web/context.hpp"

namespace velbrook::app {

// An error answer: status and the text of the error envelope. Status 0: not declared.
struct Answer {
  int status = 0;
  std::string_view text{};

  constexpr bool declared() const { return status != 0; }
};

inline void respondAnswer(web::Context& ctx, const Answer& answer) {
  json::respondError(ctx, answer.status, answer.text);
}

// A failed step: NotFound errors take `notFound` when the step has one, every other failure
// (a duplicate, the database unavailable or failing) takes the step's own answer.
inline void respondFailure(web::Context& ctx, const core::Error& error, const Answer& step,
                           const std::optional<Answer>& notFound = std::nullopt) {
  respondAnswer(ctx, error.kind == core::ErrorKind::NotFound && notFound ? *notFound : step);
}

}  // namespace velbrook::app
