/*
 * Joins encoded segments and an HMAC into a token, and takes the header and payload back out of
 * one. Nothing here compares the header's alg with the digest used, so tests can build tokens
 * where the two disagree.
 */
#include "unit/pkg/jwt/token_support.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <stdexcept>

#include "pkg/jwt/base64url.hpp"

namespace velbrook::jwt::test {

std::string forge(std::string_view header, std::string_view payload, std::string_view digest,
                  std::string_view secret) {
  std::string token = encodeSegment(header) + "." + encodeSegment(payload) + ".";
  // The trailing dot stays, so an unsigned token still has three parts.
  if (digest.empty()) return token;
  const EVP_MD* md = EVP_get_digestbyname(std::string(digest).c_str());
  if (!md) throw std::invalid_argument("unknown digest");
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  // The MAC covers "header.payload", without the final dot.
  std::string_view input(token.data(), token.size() - 1);
  HMAC(md, secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac.data(), &length);
  return token + encodeSegment(std::string_view(reinterpret_cast<const char*>(mac.data()), length));
}

Parts decodeParts(std::string_view token) {
  std::size_t first = token.find('.');
  // With no first dot, npos + 1 wraps to 0 and this search finds nothing either, so one check
  // after both is enough.
  std::size_t second = token.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) {
    throw std::invalid_argument("not a compact token");
  }
  return Parts{decodeSegment(token.substr(0, first)).value(),
               decodeSegment(token.substr(first + 1, second - first - 1)).value()};
}

}  // namespace velbrook::jwt::test
