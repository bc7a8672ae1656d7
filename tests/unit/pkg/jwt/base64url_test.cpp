#include "pkg/jwt/base64url.hpp"

#include <gtest/gtest.h>

namespace velbrook::jwt {
namespace {

struct Vector {
  std::string bytes;
  std::string text;
};

// RFC 4648 vectors plus the two characters where the URL-safe alphabet differs.
const Vector kVectors[] = {
    {"", ""},
    {"f", "Zg"},
    {"fo", "Zm8"},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg"},
    {"fooba", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy"},
    {"\xfb\xff", "-_8"},
    {std::string("\0\0\0", 3), "AAAA"},
};

TEST(Base64Url, EncodesAndDecodesKnownVectors) {
  for (const Vector& v : kVectors) {
    EXPECT_EQ(encodeSegment(v.bytes), v.text) << v.text;
    EXPECT_EQ(decodeSegment(v.text), v.bytes) << v.text;
  }
}

TEST(Base64Url, RefusesEveryNonCanonicalSpelling) {
  const char* kRefused[] = {
      "Zg==",   // padding
      "Zm8=",   // padding
      "Z",      // a lone character holds no whole byte
      "Zm9vY",  // the same after a full block
      "+_8",    // standard alphabet
      "-/8",    // standard alphabet
      "Zm 9",   // white space
      "Zh",     // spare bits set: "Zg" is the only spelling of "f"
      "Zm9",    // spare bits set: "Zm8" is the only spelling of "fo"
  };
  for (const char* text : kRefused)
    EXPECT_FALSE(decodeSegment(text).has_value()) << text;
}

}  // namespace
}  // namespace velbrook::jwt
