/*
 * Turns random bytes and SHA-256 digests into text through one shared hex writer, two characters
 * per byte.
 */
#include "pkg/crypto/hex_digest.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <vector>

namespace velbrook::crypto {

namespace {

std::string toHex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    // For the byte 0xA5 the shift gives 10, written 'a', and the mask below gives 5, written '5'.
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 0x0f];
  }
  return out;
}

}  // namespace

core::Result<std::string> randomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  // RAND_bytes returns 1 only on success; without this test a buffer still full of zeros could
  // pass for random.
  if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
    return core::fail("secure random source failed");
  }
  return toHex(buffer.data(), buffer.size());
}

std::string sha256Hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  // EVP_Digest has set length to 32, so the unused tail of the larger array stays out of the text.
  return toHex(digest.data(), length);
}

}  // namespace velbrook::crypto
