// SHA-1 through its one-block interface (SHA1_Transform on saved states),
// which OpenSSL 3 marks deprecated but keeps; the configure step builds
// this file only where libcrypto still has it (posix/pbkdf2.h).
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "posix/pbkdf2.h"

namespace vorn_platform {
namespace detail {

namespace {

constexpr std::size_t kShaBlock = 64;
constexpr std::size_t kShaDigest = 20;

void putBigEndian(const SHA_CTX& state, unsigned char* out) {
  const SHA_LONG words[5] = {state.h0, state.h1, state.h2, state.h3, state.h4};
  for (int i = 0; i < 5; ++i) {
    out[4 * i] = static_cast<unsigned char>(words[i] >> 24);
    out[4 * i + 1] = static_cast<unsigned char>(words[i] >> 16);
    out[4 * i + 2] = static_cast<unsigned char>(words[i] >> 8);
    out[4 * i + 3] = static_cast<unsigned char>(words[i]);
  }
}

// A 20-byte message after one key block, padded as SHA-1 pads it: the one
// block that hashes it. Its first 20 bytes are the message.
void padDigestBlock(unsigned char block[kShaBlock]) {
  std::memset(block + kShaDigest, 0, kShaBlock - kShaDigest);
  block[kShaDigest] = 0x80;
  const unsigned bits = (kShaBlock + kShaDigest) * 8;  // 672
  block[kShaBlock - 2] = static_cast<unsigned char>(bits >> 8);
  block[kShaBlock - 1] = static_cast<unsigned char>(bits);
}

}  // namespace

// The SHA-1 states after hashing one block of the HMAC key xor ipad, and one
// of the key xor opad: every HMAC with that key starts from them.
struct Sha1BlockPbkdf2::States {
  SHA_CTX inner;
  SHA_CTX outer;
};

Sha1BlockPbkdf2::Sha1BlockPbkdf2(const std::string& password) : states_(new States) {
  const auto* key = reinterpret_cast<const unsigned char*>(password.data());
  unsigned char block[kShaBlock] = {};
  if (password.size() > kShaBlock) {
    SHA1(key, password.size(), block);
  } else if (!password.empty()) {
    std::memcpy(block, key, password.size());
  }
  unsigned char pad[kShaBlock];
  for (std::size_t i = 0; i < kShaBlock; ++i) pad[i] = block[i] ^ 0x36;
  SHA1_Init(&states_->inner);
  SHA1_Update(&states_->inner, pad, kShaBlock);
  for (std::size_t i = 0; i < kShaBlock; ++i) pad[i] = block[i] ^ 0x5c;
  SHA1_Init(&states_->outer);
  SHA1_Update(&states_->outer, pad, kShaBlock);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(pad, sizeof pad);
}

Sha1BlockPbkdf2::~Sha1BlockPbkdf2() { OPENSSL_cleanse(states_.get(), sizeof *states_); }

bool Sha1BlockPbkdf2::derive(const unsigned char* salt, std::size_t saltLength, unsigned rounds,
                             unsigned char* key, std::size_t keyLength) const {
  // The output blocks are independent chains of SHA-1 blocks; run side by
  // side, round by round, each chain's blocks overlap in the processor with
  // the others' (SHA-1 on one chain waits on its own results).
  constexpr std::size_t kChains = 4;
  const States& hmac = *states_;
  unsigned char u[kChains][kShaBlock];  // U_j of each chain, padded as one block
  unsigned char t[kChains][kShaDigest];
  std::uint32_t nextIndex = 1;
  while (keyLength > 0) {
    const std::size_t chains = std::min(kChains, (keyLength + kShaDigest - 1) / kShaDigest);
    SHA_CTX context[kChains];
    for (std::size_t c = 0; c < chains; ++c) {
      // U_1 = HMAC(password, salt || INT(index)), through the general path.
      const std::uint32_t blockIndex = nextIndex++;
      const unsigned char index[4] = {
          static_cast<unsigned char>(blockIndex >> 24), static_cast<unsigned char>(blockIndex >> 16),
          static_cast<unsigned char>(blockIndex >> 8), static_cast<unsigned char>(blockIndex)};
      context[c] = hmac.inner;
      SHA1_Update(&context[c], salt, saltLength);
      SHA1_Update(&context[c], index, sizeof index);
      SHA1_Final(u[c], &context[c]);
      context[c] = hmac.outer;
      SHA1_Update(&context[c], u[c], kShaDigest);
      SHA1_Final(u[c], &context[c]);
      std::memcpy(t[c], u[c], kShaDigest);
      padDigestBlock(u[c]);
    }
    // U_j = HMAC(password, U_{j-1}): one block from each saved state.
    for (unsigned round = 1; round < rounds; ++round) {
      for (std::size_t c = 0; c < chains; ++c) {
        context[c] = hmac.inner;
        SHA1_Transform(&context[c], u[c]);
      }
      for (std::size_t c = 0; c < chains; ++c) {
        putBigEndian(context[c], u[c]);
        context[c] = hmac.outer;
        SHA1_Transform(&context[c], u[c]);
      }
      for (std::size_t c = 0; c < chains; ++c) {
        putBigEndian(context[c], u[c]);
        for (std::size_t i = 0; i < kShaDigest; ++i) t[c][i] ^= u[c][i];
      }
    }
    for (std::size_t c = 0; c < chains; ++c) {
      const std::size_t take = std::min(keyLength, kShaDigest);
      std::memcpy(key, t[c], take);
      key += take;
      keyLength -= take;
    }
  }
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(t, sizeof t);
  return true;
}

}  // namespace detail
}  // namespace vorn_platform
