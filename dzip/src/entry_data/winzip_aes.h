// WinZip AES-256 entry data: a fresh 16-byte salt and the 2-byte password
// verifier, then the data encrypted with AES-256 in counter mode (a 16-byte
// little-endian counter from 1), then the first 10 bytes of an HMAC-SHA1 of
// that ciphertext. The keys come from PBKDF2-HMAC-SHA1 over the password
// and the salt, 1,000 rounds: 32 bytes of AES key, 32 of HMAC key and the
// verifier.
#ifndef DZIP_SRC_ENTRY_DATA_WINZIP_AES_H_
#define DZIP_SRC_ENTRY_DATA_WINZIP_AES_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/crypto.h"

namespace dzip_writer {

constexpr std::size_t kAesSaltLength = 16;
constexpr std::size_t kAesHeaderLength = kAesSaltLength + 2;  // salt and verifier
constexpr std::size_t kAesCodeLength = 10;                    // the cut HMAC
constexpr std::size_t kAesOverhead = kAesHeaderLength + kAesCodeLength;

// Encrypts one entry's data, given in pieces in order.
class WinZipAesEncryptor {
 public:
  WinZipAesEncryptor();
  ~WinZipAesEncryptor();
  WinZipAesEncryptor(const WinZipAesEncryptor&) = delete;
  WinZipAesEncryptor& operator=(const WinZipAesEncryptor&) = delete;

  // Draws a fresh salt from the system's secure generator, derives the keys
  // with `password` and writes the salt and the verifier to `header`. False
  // when randomness or the system's cryptography failed.
  bool begin(const vorn_platform::Pbkdf2HmacSha1& password, unsigned char header[kAesHeaderLength]);
  // Encrypts `length` bytes in place, going on where the last call ended.
  bool encrypt(unsigned char* data, std::size_t length);
  // Writes the authentication code of everything encrypted.
  bool finish(unsigned char code[kAesCodeLength]);

 private:
  bool refill();

  std::unique_ptr<vorn_platform::Aes256> aes_;
  std::unique_ptr<vorn_platform::HmacSha1> hmac_;
  std::uint64_t counter_ = 0;  // of the last block of key stream made
  static constexpr std::size_t kStreamBlocks = 256;
  unsigned char stream_[kStreamBlocks * vorn_platform::Aes256::kBlockLength];
  std::size_t streamUsed_ = sizeof stream_;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_WINZIP_AES_H_
