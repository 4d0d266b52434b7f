// WinZip AES-256 entry data: a fresh 16-byte salt and the 2-byte password
// verifier, then the data encrypted with AES-256 in counter mode (a 16-byte
// little-endian counter from 1), then the first 10 bytes of an HMAC-SHA1 of
// that ciphertext. The keys come from PBKDF2-HMAC-SHA1 over the password
// and the salt, 1,000 rounds: 32 bytes of AES key, 32 of HMAC key and the
// verifier.
//
// Counter mode lets the data be encrypted in pieces at any offsets, on any
// threads (each with a cipher of its own); the code is taken over the
// ciphertext in order.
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

// Encrypts (or decrypts) `length` bytes in place that lie at `offset` in an
// entry's data, with `cipher` keyed with the entry's AES key. False when
// the system's cryptography failed.
bool aesCounterModeAt(vorn_platform::Aes256& cipher, std::uint64_t offset, unsigned char* data,
                      std::size_t length);

// One entry's keys, and its authentication code over data given in order.
// Not for several threads at once, but newCipher(), which once begin() has
// returned any thread may call.
class WinZipAesEncryptor {
 public:
  WinZipAesEncryptor();
  ~WinZipAesEncryptor();  // wipes the key
  WinZipAesEncryptor(const WinZipAesEncryptor&) = delete;
  WinZipAesEncryptor& operator=(const WinZipAesEncryptor&) = delete;

  // Draws a fresh salt from the system's secure generator, derives the keys
  // with `password` and writes the salt and the verifier to `header`. False
  // when randomness or the system's cryptography failed.
  bool begin(const vorn_platform::Pbkdf2HmacSha1& password, unsigned char header[kAesHeaderLength]);
  // A cipher with the entry's AES key, for aesCounterModeAt(); null when
  // the system's cryptography failed.
  std::unique_ptr<vorn_platform::Aes256> newCipher() const;
  // Encrypts `length` bytes in place, going on where the data so far ended,
  // and authenticates them.
  bool encrypt(unsigned char* data, std::size_t length);
  // Authenticates `length` bytes that follow the data so far, encrypted
  // already (with newCipher() at their offset).
  void authenticate(const unsigned char* data, std::size_t length);
  // Writes the authentication code of all the data.
  bool finish(unsigned char code[kAesCodeLength]);

  // Where the data so far ends: the offset of the next byte.
  std::uint64_t offset() const { return offset_; }
  // Remembers where the data stands, code and all, for rewind(); false
  // when the system's cryptography failed.
  bool checkpoint();
  // Goes back to the checkpoint, as if nothing had been given since, so
  // that the data given since may be given again, changed. REQUIRES:
  // checkpoint() succeeded, with no rewind() since.
  void rewind();

 private:
  unsigned char key_[vorn_platform::Aes256::kKeyLength];
  std::unique_ptr<vorn_platform::Aes256> aes_;
  std::unique_ptr<vorn_platform::HmacSha1> hmac_;
  std::uint64_t offset_ = 0;  // of the data so far
  std::unique_ptr<vorn_platform::HmacSha1> checkpointHmac_;
  std::uint64_t checkpointOffset_ = 0;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_WINZIP_AES_H_
