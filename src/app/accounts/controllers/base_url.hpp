#pragma once

#include <string>

namespace velbrook::app::accounts {

// The service's own address when APP_BASE_URL leaves nothing.
inline constexpr const char* kDefaultBaseURL = "http://localhost:8080";

// APP_BASE_URL without its trailing "/" characters, or the default base address.
std::string appBaseURL();

}  // namespace velbrook::app::accounts
