// The cryptography the writer takes from the system's libraries: secure
// random bytes, PBKDF2-HMAC-SHA1, HMAC-SHA1 and the AES-256 block cipher.
// OpenSSL's libcrypto on POSIX, CNG (bcrypt) on Windows.
#ifndef VORN_PLATFORM_CRYPTO_H_
#define VORN_PLATFORM_CRYPTO_H_

#include <cstddef>
#include <memory>
#include <string>

namespace vorn_platform {

// Fills `data` with `length` bytes from the system's cryptographically
// secure generator. False when it cannot.
bool secureRandom(unsigned char* data, std::size_t length);

// PBKDF2 (RFC 8018) with HMAC-SHA1 as its pseudorandom function, for one
// password. What depends on the password alone is prepared once, so that
// many derivations (one per salt) cost little more than their rounds.
// derive() may run on several threads at once.
class Pbkdf2HmacSha1 {
 public:
  explicit Pbkdf2HmacSha1(const std::string& password);
  ~Pbkdf2HmacSha1();
  Pbkdf2HmacSha1(const Pbkdf2HmacSha1&) = delete;
  Pbkdf2HmacSha1& operator=(const Pbkdf2HmacSha1&) = delete;

  // Derives `keyLength` bytes from the password and `salt` in `rounds`
  // rounds. False when the system's library failed.
  bool derive(const unsigned char* salt, std::size_t saltLength, unsigned rounds, unsigned char* key,
              std::size_t keyLength) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// HMAC-SHA1 (RFC 2104) over data given in pieces.
class HmacSha1 {
 public:
  static constexpr std::size_t kDigestLength = 20;

  HmacSha1(const unsigned char* key, std::size_t keyLength);
  ~HmacSha1();
  HmacSha1(const HmacSha1&) = delete;
  HmacSha1& operator=(const HmacSha1&) = delete;

  // False when the key could not be set up; then nothing else may be called.
  bool ok() const { return state_ != nullptr; }
  void update(const unsigned char* data, std::size_t length);
  // The digest of everything given to update(). False when the system's
  // library failed.
  bool finish(unsigned char digest[kDigestLength]);
  // Another HMAC that goes on from where this one stands, with the same key
  // and the data given so far; null when memory or the system's library
  // failed. Throws nothing.
  std::unique_ptr<HmacSha1> copy() const;

 private:
  struct State;
  explicit HmacSha1(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The AES-256 block cipher, encrypting 16-byte blocks each on its own (the
// building block of a counter mode).
class Aes256 {
 public:
  static constexpr std::size_t kBlockLength = 16;
  static constexpr std::size_t kKeyLength = 32;

  explicit Aes256(const unsigned char key[kKeyLength]);
  ~Aes256();
  Aes256(const Aes256&) = delete;
  Aes256& operator=(const Aes256&) = delete;

  // False when the key could not be set up; then nothing else may be called.
  bool ok() const { return state_ != nullptr; }
  // Encrypts `blocks` whole blocks from `in` to `out`, which may be the same.
  bool encryptBlocks(const unsigned char* in, unsigned char* out, std::size_t blocks);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_CRYPTO_H_
