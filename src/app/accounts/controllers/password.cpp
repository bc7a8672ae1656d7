/*
 * Hashes new passwords with bcrypt and checks given ones against a stored hash. Both paths refuse
 * the same inputs, copy the password into a terminated string, run crypt_rn in a per-thread work
 * area and wipe the copy.
 */
#include "app/accounts/controllers/password.hpp"

#include <crypt.h>
#include <openssl/crypto.h>

#include <array>
#include <memory>

namespace velbrook::app::accounts {

namespace {

constexpr std::size_t kMaxPasswordBytes = 72;
constexpr unsigned long kCost = 10;

// crypt_data is 32 KiB: one per thread, not on the stack.
crypt_data& threadCryptData() {
  thread_local auto data = std::make_unique<crypt_data>();
  return *data;
}

}  // namespace

core::Result<std::string> hashPassword(std::string_view password) {
  if (password.size() > kMaxPasswordBytes) return core::fail("password longer than 72 bytes");
  // crypt_rn reads a C string, so "abc\0def" would otherwise hash the same as "abc".
  if (password.find('\0') != std::string_view::npos) return core::fail("password contains NUL");
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> salt{};
  // With no random bytes passed in, the library draws the salt from the system's random source.
  if (!crypt_gensalt_rn("$2a$", kCost, nullptr, 0, salt.data(), static_cast<int>(salt.size()))) {
    return core::fail("bcrypt salt generation failed");
  }
  std::string text(password);
  crypt_data& data = threadCryptData();
  data = crypt_data{};
  const char* hash = crypt_rn(text.c_str(), salt.data(), &data, sizeof data);
  OPENSSL_cleanse(text.data(), text.size());
  if (!hash || hash[0] == '*') return core::fail("bcrypt hashing failed");
  // The hash lies inside the thread's work area, which the next call overwrites, so it is copied
  // out.
  return std::string(hash);
}

bool checkPassword(std::string_view password, const std::string& storedHash) {
  // Only bcrypt texts count: an empty or foreign value never matches.
  if (storedHash.size() != 60 || !storedHash.starts_with("$2")) return false;
  if (password.size() > kMaxPasswordBytes) return false;
  if (password.find('\0') != std::string_view::npos) return false;
  std::string text(password);
  crypt_data& data = threadCryptData();
  data = crypt_data{};
  // The stored text doubles as the setting: its prefix, cost and salt are reused, so hashes of
  // another cost still verify.
  const char* hash = crypt_rn(text.c_str(), storedHash.c_str(), &data, sizeof data);
  OPENSSL_cleanse(text.data(), text.size());
  if (!hash || hash[0] == '*') return false;
  std::string_view computed(hash);
  // CRYPTO_memcmp needs equal lengths, and its time does not depend on where the bytes differ.
  return computed.size() == storedHash.size() &&
         CRYPTO_memcmp(computed.data(), storedHash.data(), computed.size()) == 0;
}

}  // namespace velbrook::app::accounts
