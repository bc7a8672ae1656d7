/*
 * Draws the random verification token and passes a failure on unchanged.
 */
#include "app/accounts/controllers/secrets.hpp"

#include "pkg/crypto/hex_digest.hpp"

namespace velbrook::app::accounts {

core::Result<std::string> generateEmailVerifyToken() {
  return crypto::randomHex(32);
}

}  // namespace velbrook::app::accounts
