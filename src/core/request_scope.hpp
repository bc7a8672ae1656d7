#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velbrook::core {

// The id of the request the current thread is working on, for log entries written below the
// web layer (the statement log); "" outside a request.
std::string_view currentRequestID();

// How long the current request has waited for the database so far (checkouts and statements);
// nothing outside a request. Lets the database bound one request's waits in all rather than
// each wait alone.
std::optional<std::chrono::steady_clock::duration> databaseWaitSoFar();
// Adds to the current request's wait for the database; nothing happens outside a request.
void addDatabaseWait(std::chrono::steady_clock::duration waited);

// Names the current thread's request for its lifetime, then restores what was there before.
class RequestScope {
 public:
  explicit RequestScope(std::string id);
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  std::string previousID_;
  std::chrono::steady_clock::duration previousWait_;
  bool previousActive_;
};

}  // namespace velbrook::core
