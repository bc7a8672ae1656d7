// Bearer token validation on arbitrary text, and minting followed by validation. Input: the
// token to validate; its bytes also give the user id, e-mail and name of a token that is minted
// and must then validate to the same claims.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/check.hpp"
#include "fuzz/utf8_oracle.hpp"
#include "pkg/jwt/jwt.hpp"

using namespace velbrook;

namespace {

constexpr const char* kSecret = "fuzz access secret";
// A fixed clock keeps every run of an input alike.
const core::Time kNow = core::Time(std::chrono::seconds(1'780'000'000));

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("JWT_SECRET", kSecret, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  core::Result<jwt::Claims> claims = jwt::ValidateToken(text, kSecret, kNow);
  if (claims) {
    fuzz::check(!claims->ExpiresAt || *claims->ExpiresAt > kNow, "an expired token passed");
    fuzz::check(!claims->NotBefore || *claims->NotBefore <= kNow, "an early token passed");
    fuzz::check(!jwt::ValidateToken(text, "another secret", kNow),
                "a token passed under two secrets");
  }

  std::uint64_t userID = 0;
  std::memcpy(&userID, data, std::min(size, sizeof userID));
  std::string_view rest = text.substr(std::min(size, sizeof userID));
  std::string email(fuzz::take(rest, '\n'));
  std::string userName(rest);
  // Stored names and addresses are valid UTF-8: the binder and the providers' JSON see to it.
  if (!fuzz::validUtf8(email) || !fuzz::validUtf8(userName)) return 0;
  core::Result<std::string> token = jwt::GenerateAccessToken(userID, email, userName, kNow);
  fuzz::check(token.has_value(), "minting failed");
  core::Result<jwt::Claims> minted = jwt::ValidateToken(*token, kSecret, kNow);
  fuzz::check(minted.has_value(), "a minted token does not validate");
  fuzz::check(minted->UserID == userID && minted->Email == email && minted->UserName == userName,
              "a minted token validates to other claims");
  return 0;
}
