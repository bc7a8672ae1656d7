#include "core/request_scope.hpp"

#include <utility>

namespace velbrook::core {

namespace {

thread_local std::string current;

}  // namespace

std::string_view currentRequestID() {
  return current;
}

RequestScope::RequestScope(std::string id) : previous_(std::exchange(current, std::move(id))) {}

RequestScope::~RequestScope() {
  current = std::move(previous_);
}

}  // namespace velbrook::core
