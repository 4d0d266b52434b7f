/*
 * Derives a PBKDF2 key with HMAC-SHA-1 in a single call to OpenSSL's PKCS5_PBKDF2_HMAC.
 */
#include <openssl/evp.h>

#include <climits>

#include "posix/pbkdf2.h"

namespace vorn_platform {
namespace detail {

bool pbkdf2ThroughEvp(const std::string& password, const unsigned char* salt, std::size_t saltLength,
                      unsigned rounds, unsigned char* key, std::size_t keyLength) {
  // The call takes the lengths and the round count as int, so larger values are refused before the
  // casts could change them.
  if (password.size() > INT_MAX || saltLength > INT_MAX || rounds > INT_MAX || keyLength > INT_MAX)
    return false;
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                           static_cast<int>(saltLength), static_cast<int>(rounds), EVP_sha1(),
                           static_cast<int>(keyLength), key) == 1;
}

}  // namespace detail
}  // namespace vorn_platform
