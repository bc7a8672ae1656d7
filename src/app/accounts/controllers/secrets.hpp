#pragma once

#include <string>

#include "core/error.hpp"

namespace velbrook::app::accounts {

// The pending e-mail verification token: 32 random bytes, 64 hex characters. Tokens are stored
// only as their SHA-256 (crypto::sha256Hex), so the database never holds a usable link.
core::Result<std::string> generateEmailVerifyToken();

}  // namespace velbrook::app::accounts
