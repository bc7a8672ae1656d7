#pragma once

// The two answer envelopes: {"error":text} for failures, {"message":text} for confirmations that
// carry no record.

#include <string>
#include <string_view>

namespace velbrook::json {

std::string errorEnvelope(std::string_view text);
std::string messageEnvelope(std::string_view text);

}  // namespace velbrook::json
