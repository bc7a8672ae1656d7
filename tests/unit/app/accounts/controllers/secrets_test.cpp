/*
 * Checks password hashing and the random email tokens through their public functions, including
 * the bcrypt input limit and stored values that are not bcrypt hashes.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/accounts/controllers/password.hpp"
#include "app/accounts/controllers/secrets.hpp"

namespace velbrook::app::accounts {
namespace {

TEST(Password, HashIsStandardBcryptCost10AndChecks) {
  auto hash = hashPassword("correct horse");
  ASSERT_TRUE(hash.has_value()) << hash.error().message;
  // Seven characters of "$2a$10$", 22 of salt and 31 of digest make 60.
  EXPECT_EQ(hash->size(), 60u);
  EXPECT_TRUE(hash->starts_with("$2a$10$")) << *hash;
  EXPECT_TRUE(checkPassword("correct horse", *hash));
  EXPECT_FALSE(checkPassword("Correct horse", *hash));
  EXPECT_NE(*hashPassword("correct horse"), *hash);  // salted
}

TEST(Password, SeventyTwoBytesIsTheLimit) {
  // Bcrypt uses at most 72 bytes of its input. If longer passwords were cut instead of refused, 73
  // letters "a" would match the hash of 72.
  std::string limit(72, 'a');
  auto hash = hashPassword(limit);
  ASSERT_TRUE(hash.has_value());
  EXPECT_TRUE(checkPassword(limit, *hash));
  EXPECT_FALSE(hashPassword(std::string(73, 'a')).has_value());
  // 72 bytes of a longer password must not unlock the account.
  EXPECT_FALSE(checkPassword(std::string(73, 'a'), *hash));
}

TEST(Password, NonBcryptStoredValuesNeverMatch) {
  for (const char* stored : {"", "plain", "$1$abc$defghijklmnop", "*0"}) {
    EXPECT_FALSE(checkPassword("", stored)) << stored;
    EXPECT_FALSE(checkPassword("plain", stored)) << stored;
  }
}

TEST(Secrets, VerifyTokenIsSixtyFourLowerHexAndRandom) {
  auto a = generateEmailVerifyToken();
  auto b = generateEmailVerifyToken();
  ASSERT_TRUE(a && b);
  // Two hex digits per byte, so 64 characters carry 32 bytes.
  EXPECT_EQ(a->size(), 64u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace velbrook::app::accounts
