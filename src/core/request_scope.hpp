#pragma once

#include <string>
#include <string_view>

namespace velbrook::core {

// The id of the request the current thread is working on, for log entries written below the
// web layer (the statement log); "" outside a request.
std::string_view currentRequestID();

// Names the current thread's request for its lifetime, then restores the name before it.
class RequestScope {
 public:
  explicit RequestScope(std::string id);
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace velbrook::core
