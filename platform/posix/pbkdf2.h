// The two ways PBKDF2-HMAC-SHA1 is computed on POSIX, private to the
// platform layer and its tests. Pbkdf2HmacSha1 (crypto.h) takes the fast one
// where the configure step found libcrypto's one-block SHA-1 calls
// (VORN_HAVE_SHA1_BLOCKS), the other where they are gone.
#ifndef VORN_PLATFORM_POSIX_PBKDF2_H_
#define VORN_PLATFORM_POSIX_PBKDF2_H_

#include <cstddef>
#include <memory>
#include <string>

namespace vorn_platform {
namespace detail {

// Through PKCS5_PBKDF2_HMAC, which hashes through the EVP interface: about
// four times slower a key. Always built, so that the tests hold it to the
// same vectors as the fast way. False when libcrypto failed or a length
// does not fit its int arguments. Thread-safe.
bool pbkdf2ThroughEvp(const std::string& password, const unsigned char* salt, std::size_t saltLength,
                      unsigned rounds, unsigned char* key, std::size_t keyLength);

// One SHA-1 block at a time (SHA1_Transform) from the states saved after the
// password's two HMAC pads, reading each digest out of SHA_CTX's fields: a
// 1,000-round key is 2,000 blocks, and through EVP each block costs several
// times more in context handling than in hashing. Built only where
// VORN_HAVE_SHA1_BLOCKS; derive() may run on several threads at once.
class Sha1BlockPbkdf2 {
 public:
  explicit Sha1BlockPbkdf2(const std::string& password);
  ~Sha1BlockPbkdf2();  // wipes the saved states
  Sha1BlockPbkdf2(const Sha1BlockPbkdf2&) = delete;
  Sha1BlockPbkdf2& operator=(const Sha1BlockPbkdf2&) = delete;

  bool derive(const unsigned char* salt, std::size_t saltLength, unsigned rounds, unsigned char* key,
              std::size_t keyLength) const;

 private:
  struct States;  // libcrypto's SHA_CTX, kept out of this header
  std::unique_ptr<States> states_;
};

}  // namespace detail
}  // namespace vorn_platform

#endif  // VORN_PLATFORM_POSIX_PBKDF2_H_
