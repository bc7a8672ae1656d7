/*
 * Keeps one request's id, database wait and active flag in thread-local variables, which a
 * RequestScope swaps in and puts back.
 */
#include "core/request_scope.hpp"

#include <utility>

namespace velbrook::core {

namespace {

thread_local std::string currentID;
thread_local std::chrono::steady_clock::duration currentWait{};
thread_local bool inRequest = false;

}  // namespace

// The view points into the thread's own string, so it holds until a scope begins or ends there.
std::string_view currentRequestID() {
  return currentID;
}

std::optional<std::chrono::steady_clock::duration> databaseWaitSoFar() {
  if (!inRequest) return std::nullopt;
  return currentWait;
}

void addDatabaseWait(std::chrono::steady_clock::duration waited) {
  if (inRequest) currentWait += waited;
}

// A nested scope counts its wait from zero, and the outer count resumes without it.
RequestScope::RequestScope(std::string id)
    : previousID_(std::exchange(currentID, std::move(id))),
      previousWait_(std::exchange(currentWait, {})),
      previousActive_(std::exchange(inRequest, true)) {}

RequestScope::~RequestScope() {
  currentID = std::move(previousID_);
  currentWait = previousWait_;
  inRequest = previousActive_;
}

}  // namespace velbrook::core
