/*
 * Checks the lengths first, because CRYPTO_memcmp reads the same number of bytes from both.
 */
#include "pkg/crypto/equal_secrets.hpp"

#include <openssl/crypto.h>

namespace velbrook::crypto {

bool equalSecrets(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velbrook::crypto
