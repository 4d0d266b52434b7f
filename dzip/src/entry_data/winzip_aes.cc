/*
 * Encrypts one entry's data in place by XOR with an AES key stream and takes an HMAC over the
 * resulting ciphertext. begin() must come first, as it makes the keys, cipher and HMAC that the
 * other methods use. Data then goes through encrypt(), or through aesCounterModeAt() elsewhere and
 * authenticate() here, and finish() gives the code. The running offset and the HMAC advance
 * together, so a checkpoint saves both.
 */
#include "entry_data/winzip_aes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace dzip_writer {

namespace {

constexpr unsigned kRounds = 1000;
constexpr std::size_t kKeyLength = vorn_platform::Aes256::kKeyLength;
constexpr std::size_t kBlock = vorn_platform::Aes256::kBlockLength;
constexpr std::size_t kStreamBlocks = 256;  // key stream made at once

// Writes through a volatile pointer, so that the compiler can't drop the zeroing of memory that is
// not read again.
void wipe(unsigned char* data, std::size_t length) {
  volatile unsigned char* bytes = data;
  while (length-- > 0) *bytes++ = 0;
}

}  // namespace

// The key stream is the counter blocks 1, 2, ... (little-endian in the first
// eight bytes, the rest zero) encrypted: the byte at `offset` is byte
// offset % 16 of block offset / 16 + 1.
bool aesCounterModeAt(vorn_platform::Aes256& cipher, std::uint64_t offset, unsigned char* data,
                      std::size_t length) {
  unsigned char stream[kStreamBlocks * kBlock];
  std::uint64_t counter = offset / kBlock;  // of the block before the first
  std::size_t skip = static_cast<std::size_t>(offset % kBlock);
  while (length > 0) {
    // Rounds up to whole blocks: offset 17 and length 20 give counter 1, skip 1 and (1 + 20 + 15)
    // / 16 = 2 blocks, numbered 2 and 3. If data is left after a pass, that pass ended on a block
    // boundary, so skip is 0 from then on.
    const std::size_t blocks = std::min(kStreamBlocks, (skip + length + kBlock - 1) / kBlock);
    // Needed on each pass, since encryptBlocks() has overwritten the counter blocks with key
    // stream.
    std::memset(stream, 0, blocks * kBlock);
    for (std::size_t block = 0; block < blocks; ++block) {
      const std::uint64_t value = ++counter;
      for (int i = 0; i < 8; ++i) stream[block * kBlock + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    if (!cipher.encryptBlocks(stream, stream, blocks)) return false;
    const std::size_t step = std::min(length, blocks * kBlock - skip);
    const unsigned char* key = stream + skip;
    std::size_t i = 0;
    for (; i + 8 <= step; i += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, data + i, 8);
      std::memcpy(&b, key + i, 8);
      a ^= b;
      std::memcpy(data + i, &a, 8);
    }
    for (; i < step; ++i) data[i] ^= key[i];
    data += step;
    length -= step;
    skip = 0;
  }
  wipe(stream, sizeof stream);
  return true;
}

WinZipAesEncryptor::WinZipAesEncryptor() = default;
WinZipAesEncryptor::~WinZipAesEncryptor() { wipe(key_, sizeof key_); }

bool WinZipAesEncryptor::begin(const vorn_platform::Pbkdf2HmacSha1& password,
                               unsigned char header[kAesHeaderLength]) {
  unsigned char keys[2 * kKeyLength + 2];
  if (!vorn_platform::secureRandom(header, kAesSaltLength) ||
      !password.derive(header, kAesSaltLength, kRounds, keys, sizeof keys))
    return false;
  // Kept besides aes_ so that newCipher() can key further ciphers later.
  std::memcpy(key_, keys, kKeyLength);
  aes_.reset(new vorn_platform::Aes256(keys));
  hmac_.reset(new vorn_platform::HmacSha1(keys + kKeyLength, kKeyLength));
  std::memcpy(header + kAesSaltLength, keys + 2 * kKeyLength, 2);
  wipe(keys, sizeof keys);
  offset_ = 0;
  return aes_->ok() && hmac_->ok();
}

std::unique_ptr<vorn_platform::Aes256> WinZipAesEncryptor::newCipher() const {
  std::unique_ptr<vorn_platform::Aes256> cipher(new vorn_platform::Aes256(key_));
  if (!cipher->ok()) cipher.reset();
  return cipher;
}

bool WinZipAesEncryptor::encrypt(unsigned char* data, std::size_t length) {
  // Encryption comes first: the code covers ciphertext, and authenticate() moves offset_, which
  // this call still needs.
  if (!aesCounterModeAt(*aes_, offset_, data, length)) return false;
  authenticate(data, length);
  return true;
}

void WinZipAesEncryptor::authenticate(const unsigned char* data, std::size_t length) {
  hmac_->update(data, length);
  offset_ += length;
}

bool WinZipAesEncryptor::finish(unsigned char code[kAesCodeLength]) {
  unsigned char digest[vorn_platform::HmacSha1::kDigestLength];
  if (!hmac_->finish(digest)) return false;
  std::memcpy(code, digest, kAesCodeLength);
  return true;
}

bool WinZipAesEncryptor::checkpoint() {
  // A copy, so the running HMAC can go on while this one stays at the checkpoint.
  checkpointHmac_ = hmac_->copy();
  checkpointOffset_ = offset_;
  return checkpointHmac_ != nullptr;
}

void WinZipAesEncryptor::rewind() {
  // The move leaves checkpointHmac_ null, so another rewind() needs a new checkpoint() first.
  hmac_ = std::move(checkpointHmac_);
  offset_ = checkpointOffset_;
}

}  // namespace dzip_writer
