/*
 * Checks the SHA-256 helper against fixed digests, the empty input included, and the random helper
 * by its form.
 */
#include "pkg/crypto/hex_digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velbrook::crypto {
namespace {

TEST(HexDigest, Sha256HexKnownAnswer) {
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HexDigest, RandomHexIsLowerHexOfTheAskedLength) {
  auto a = randomHex(16);
  auto b = randomHex(16);
  ASSERT_TRUE(a && b);
  // Each of the 16 bytes asked for becomes two digits.
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two equal draws of 16 random bytes are too unlikely to make this flaky.
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace velbrook::crypto
