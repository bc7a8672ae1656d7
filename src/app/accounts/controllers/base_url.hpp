#pragma once

#include <string>

namespace velbrook::app::accounts {

// The service's own address when APP_BASE_URL leaves nothing.
inline constexpr const char* kDefaultBaseURL = "http://localhost:8080";

// APP_BASE_URL without its trailing "/" characters, or the default base address. Surrounding
// white space stays: the verification link is built from the value as written.
std::string appBaseURL();

// The base of the default sign-in callbacks: APP_BASE_URL without surrounding white space and
// then without trailing "/" characters, or the default base address.
std::string fallbackRedirectURL();

}  // namespace velbrook::app::accounts
