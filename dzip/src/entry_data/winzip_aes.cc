#include "entry_data/winzip_aes.h"

#include <algorithm>
#include <cstring>

namespace dzip_writer {

namespace {

constexpr unsigned kRounds = 1000;
constexpr std::size_t kKeyLength = vorn_platform::Aes256::kKeyLength;
constexpr std::size_t kBlock = vorn_platform::Aes256::kBlockLength;

}  // namespace

WinZipAesEncryptor::WinZipAesEncryptor() = default;
WinZipAesEncryptor::~WinZipAesEncryptor() = default;

bool WinZipAesEncryptor::begin(const vorn_platform::Pbkdf2HmacSha1& password,
                               unsigned char header[kAesHeaderLength]) {
  unsigned char keys[2 * kKeyLength + 2];
  if (!vorn_platform::secureRandom(header, kAesSaltLength) ||
      !password.derive(header, kAesSaltLength, kRounds, keys, sizeof keys))
    return false;
  aes_.reset(new vorn_platform::Aes256(keys));
  hmac_.reset(new vorn_platform::HmacSha1(keys + kKeyLength, kKeyLength));
  std::memcpy(header + kAesSaltLength, keys + 2 * kKeyLength, 2);
  std::memset(keys, 0, sizeof keys);
  counter_ = 0;
  streamUsed_ = sizeof stream_;
  return aes_->ok() && hmac_->ok();
}

// The next blocks of key stream: the counter blocks 1, 2, ... (little-endian
// in the first eight bytes, the rest zero) encrypted.
bool WinZipAesEncryptor::refill() {
  std::memset(stream_, 0, sizeof stream_);
  for (std::size_t block = 0; block < kStreamBlocks; ++block) {
    const std::uint64_t value = ++counter_;
    for (int i = 0; i < 8; ++i) stream_[block * kBlock + i] = static_cast<unsigned char>(value >> (8 * i));
  }
  streamUsed_ = 0;
  return aes_->encryptBlocks(stream_, stream_, kStreamBlocks);
}

bool WinZipAesEncryptor::encrypt(unsigned char* data, std::size_t length) {
  unsigned char* const start = data;
  const std::size_t total = length;
  while (length > 0) {
    if (streamUsed_ == sizeof stream_ && !refill()) return false;
    const std::size_t step = std::min(length, sizeof stream_ - streamUsed_);
    const unsigned char* key = stream_ + streamUsed_;
    std::size_t i = 0;
    for (; i + 8 <= step; i += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, data + i, 8);
      std::memcpy(&b, key + i, 8);
      a ^= b;
      std::memcpy(data + i, &a, 8);
    }
    for (; i < step; ++i) data[i] ^= key[i];
    streamUsed_ += step;
    data += step;
    length -= step;
  }
  hmac_->update(start, total);
  return true;
}

bool WinZipAesEncryptor::finish(unsigned char code[kAesCodeLength]) {
  unsigned char digest[vorn_platform::HmacSha1::kDigestLength];
  if (!hmac_->finish(digest)) return false;
  std::memcpy(code, digest, kAesCodeLength);
  return true;
}

}  // namespace dzip_writer
