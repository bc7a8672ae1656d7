#pragma once

#include "web/context.hpp"

namespace velbrook::web {

// A handler given what it uses: with(Readyz, database) answers by Readyz(database, ctx). What it
// is given is held by reference, so it must outlive the engine that runs the handler.
template <class Function, class... Uses>
Handler with(Function function, Uses&... uses) {
  return [function, &uses...](Context& ctx) { function(uses..., ctx); };
}

}  // namespace velbrook::web
