/*
 * Forges tokens with the test support code and checks what ValidateToken makes of them. One table
 * covers acceptance and refusal with the exact error text, and two further tests look at the
 * decoded claims, one with every claim present and one with most absent. The clock is a parameter,
 * so the limits of exp and nbf are tested to the millisecond.
 */
#include <gtest/gtest.h>

#include "pkg/jwt/jwt.hpp"
#include "unit/pkg/jwt/token_support.hpp"

namespace velbrook::jwt {
namespace {

using test::at;
using test::forge;

constexpr std::string_view kSecret = "s3cret";
constexpr std::string_view kHS256 = R"({"alg":"HS256","typ":"JWT"})";
// Repeats the exp written in kPayload; change both together, since the rows around the expiry are
// built from this one.
constexpr std::int64_t kExp = 1700000900;
const std::string kPayload =
    R"({"user_id":5,"email":"e@example.com","username":"eve","exp":1700000900,"iat":1700000000})";

// One row of the table. The secret is the one given to ValidateToken, not the one used for
// signing, and it defaults to kSecret so that only the row about an empty secret has to name it.
struct Case {
  const char* name;
  std::string token;
  core::Time now;
  const char* error;  // nullptr: accepted
  std::string_view secret = kSecret;
};

// The last character of a segment also carries spare bits, so flip one in the middle.
std::string flipMiddleOfSignature(std::string token) {
  // This is the tenth character of the signature; an HS256 signature has 43, so it lies well
  // inside. Swapping A for B and anything else for A makes sure that the character changes.
  std::size_t at = token.rfind('.') + 10;
  token[at] = token[at] == 'A' ? 'B' : 'A';
  return token;
}

// Keeps the header and signature of `token` and puts in another payload. That payload is encoded
// properly, so only the signature can give the change away. The second and third pieces each bring
// their own leading dot.
std::string withPayload(const std::string& token, std::string_view payload) {
  std::string other = forge(kHS256, payload, "SHA256", kSecret);
  std::size_t first = token.find('.');
  std::size_t otherFirst = other.find('.');
  std::size_t otherSecond = other.find('.', otherFirst + 1);
  return token.substr(0, first) + other.substr(otherFirst, otherSecond - otherFirst) +
         token.substr(token.rfind('.'));
}

std::vector<Case> cases() {
  const std::string good = forge(kHS256, kPayload, "SHA256", kSecret);
  // Lies between the iat and exp of kPayload, so rows using it are not refused for their time.
  const core::Time inside = at(1700000000, 700);
  // Signature and time failures share the text "invalid token", while faults of form say what is
  // wrong. The names none, RS256 and ES256 are refused as unexpected even when the HMAC under the
  // secret is right, whereas HS257 is an unknown name. Cutting the signature but keeping its dot
  // leaves three parts and fails as invalid; cutting the dot too leaves two and fails as
  // malformed. The rows on claim types are signed correctly, so their error can come only from the
  // claims. Unlike exp, nbf includes its own second: 1700000001 is refused at 1700000000.999 and
  // accepted at 1700000001.
  return {
      {"hs256", good, inside, nullptr},
      {"hs384", forge(R"({"alg":"HS384","typ":"JWT"})", kPayload, "SHA384", kSecret), inside,
       nullptr},
      {"hs512", forge(R"({"alg":"HS512","typ":"JWT"})", kPayload, "SHA512", kSecret), inside,
       nullptr},
      {"hs512 other secret", forge(R"({"alg":"HS512"})", kPayload, "SHA512", "other"), inside,
       "invalid token"},
      {"header names another hmac", forge(R"({"alg":"HS384"})", kPayload, "SHA256", kSecret),
       inside, "invalid token"},
      {"none unsigned", forge(R"({"alg":"none"})", kPayload, "", ""), inside,
       "unexpected signing method"},
      {"none with a valid hmac", forge(R"({"alg":"none"})", kPayload, "SHA256", kSecret), inside,
       "unexpected signing method"},
      {"rs256 keyed with the secret", forge(R"({"alg":"RS256"})", kPayload, "SHA256", kSecret),
       inside, "unexpected signing method"},
      {"es256", forge(R"({"alg":"ES256"})", kPayload, "SHA256", kSecret), inside,
       "unexpected signing method"},
      {"unknown alg", forge(R"({"alg":"HS257"})", kPayload, "SHA256", kSecret), inside,
       "unknown signing method"},
      {"no alg", forge(R"({"typ":"JWT"})", kPayload, "SHA256", kSecret), inside,
       "malformed token: header has no alg"},
      {"tampered signature", flipMiddleOfSignature(good), inside, "invalid token"},
      {"tampered payload",
       withPayload(good, R"({"user_id":1,"email":"e@example.com","exp":1700000900})"), inside,
       "invalid token"},
      {"signature stripped", good.substr(0, good.rfind('.') + 1), inside, "invalid token"},
      {"empty secret", good, inside, "empty signing secret", ""},
      {"two parts", good.substr(0, good.rfind('.')), inside,
       "malformed token: token must have three parts"},
      {"four parts", good + ".x", inside, "malformed token: token must have three parts"},
      {"padded segment", good + "=", inside, "malformed token: segment is not base64url"},
      {"payload not an object", forge(kHS256, "[1]", "SHA256", kSecret), inside,
       "malformed token: payload is not a JSON object"},
      {"string user_id", forge(kHS256, R"({"user_id":"5","exp":1700000900})", "SHA256", kSecret),
       inside, "malformed token: claim user_id has the wrong type"},
      {"negative user_id", forge(kHS256, R"({"user_id":-5})", "SHA256", kSecret), inside,
       "malformed token: claim user_id has the wrong type"},
      {"fractional user_id", forge(kHS256, R"({"user_id":5.5})", "SHA256", kSecret), inside,
       "malformed token: claim user_id has the wrong type"},
      {"numeric email", forge(kHS256, R"({"user_id":5,"email":7})", "SHA256", kSecret), inside,
       "malformed token: claim email has the wrong type"},
      {"string exp", forge(kHS256, R"({"user_id":5,"exp":"1700000900"})", "SHA256", kSecret),
       inside, "malformed token: claim exp has the wrong type"},
      // exp is strict and has no leeway: a millisecond before it passes, the second itself fails.
      {"just before exp", good, at(kExp - 1, 999), nullptr},
      {"at exp", good, at(kExp), "invalid token"},
      {"after exp", good, at(kExp + 3600), "invalid token"},
      {"no exp never expires", forge(kHS256, R"({"user_id":5})", "SHA256", kSecret), at(4000000000),
       nullptr},
      {"nbf ahead", forge(kHS256, R"({"user_id":5,"nbf":1700000001})", "SHA256", kSecret),
       at(1700000000, 999), "invalid token"},
      {"nbf reached", forge(kHS256, R"({"user_id":5,"nbf":1700000001})", "SHA256", kSecret),
       at(1700000001), nullptr},
  };
}

TEST(ValidateToken, AcceptsOrRefusesEachToken) {
  for (const Case& c : cases()) {
    core::Result<Claims> claims = ValidateToken(c.token, c.secret, c.now);
    if (c.error) {
      ASSERT_FALSE(claims) << c.name;
      // The exact text is compared, so a token refused for the wrong reason fails too.
      EXPECT_EQ(claims.error().message, c.error) << c.name;
    } else {
      ASSERT_TRUE(claims) << c.name << ": " << claims.error().message;
      // Each accepted row carries user_id 5, whichever payload it uses.
      EXPECT_EQ(claims->UserID, 5u) << c.name;
    }
  }
}

TEST(ValidateToken, DecodesEveryClaim) {
  // The user id is the largest 64-bit value, which neither a signed integer nor a double holds
  // exactly. The audience is a list, and the unknown member "extra" must not cause a refusal.
  std::string token =
      forge(kHS256,
            R"({"user_id":18446744073709551615,"email":"e@x","username":"u",)"
            R"("iss":"velbrook","sub":"42","aud":["site","shop"],"exp":1700000900.9,)"
            R"("nbf":1699999999,"iat":1700000000,"jti":"id-1","extra":{"a":1}})",
            "SHA256", kSecret);
  // The moment is one second after nbf and 900 before exp, so both time checks run and pass.
  auto claims = ValidateToken(token, kSecret, at(1700000000));
  ASSERT_TRUE(claims) << claims.error().message;
  EXPECT_EQ(claims->UserID, UINT64_MAX);
  EXPECT_EQ(claims->Email, "e@x");
  EXPECT_EQ(claims->UserName, "u");
  EXPECT_EQ(claims->GetIssuer(), "velbrook");
  EXPECT_EQ(claims->GetSubject(), "42");
  EXPECT_EQ(claims->GetAudience(), (std::vector<std::string>{"site", "shop"}));
  // The fraction in 1700000900.9 is dropped, not rounded up to 901.
  EXPECT_EQ(claims->GetExpirationTime(), NumericDate(std::chrono::seconds(1700000900)));
  EXPECT_EQ(claims->GetNotBefore(), NumericDate(std::chrono::seconds(1699999999)));
  EXPECT_EQ(claims->GetIssuedAt(), NumericDate(std::chrono::seconds(1700000000)));
  EXPECT_EQ(claims->ID, "id-1");
}

TEST(ValidateToken, AbsentClaimsComeBackEmpty) {
  // An audience given as a single string becomes a list of one, and a null exp counts as absent
  // instead of as a claim of the wrong type.
  auto claims =
      ValidateToken(forge(kHS256, R"({"user_id":3,"aud":"one","exp":null})", "SHA256", kSecret),
                    kSecret, at(1700000000));
  ASSERT_TRUE(claims) << claims.error().message;
  EXPECT_EQ(claims->Email, "");
  EXPECT_EQ(claims->UserName, "");
  EXPECT_EQ(claims->GetAudience(), std::vector<std::string>{"one"});
  // Absent times come back as empty optionals, which keeps them apart from a time of zero; absent
  // texts come back as empty strings.
  EXPECT_FALSE(claims->GetExpirationTime());
  EXPECT_FALSE(claims->GetNotBefore());
  EXPECT_FALSE(claims->GetIssuedAt());
  EXPECT_EQ(claims->GetIssuer(), "");
  EXPECT_EQ(claims->GetSubject(), "");
}

}  // namespace
}  // namespace velbrook::jwt
