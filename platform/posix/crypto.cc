// OpenSSL's libcrypto. SHA-1 is used through its one-block interface
// (SHA1_Transform on saved states), which OpenSSL 3 marks deprecated but
// keeps: a 1,000-round PBKDF2 is 2,000 SHA-1 blocks, and through the EVP
// interface (or PKCS5_PBKDF2_HMAC) each block costs several times more in
// context handling than in hashing.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace vorn_platform {

namespace {

constexpr std::size_t kShaBlock = 64;
constexpr std::size_t kShaDigest = 20;

// The SHA-1 states after hashing one block of the HMAC key xor ipad, and one
// of the key xor opad: every HMAC with that key starts from them.
struct HmacStates {
  SHA_CTX inner;
  SHA_CTX outer;

  void prepare(const unsigned char* key, std::size_t keyLength) {
    unsigned char block[kShaBlock] = {};
    if (keyLength > kShaBlock) {
      SHA1(key, keyLength, block);
    } else if (keyLength > 0) {
      std::memcpy(block, key, keyLength);
    }
    unsigned char pad[kShaBlock];
    for (std::size_t i = 0; i < kShaBlock; ++i) pad[i] = block[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, kShaBlock);
    for (std::size_t i = 0; i < kShaBlock; ++i) pad[i] = block[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, kShaBlock);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
  }
};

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

bool secureRandom(unsigned char* data, std::size_t length) {
  while (length > 0) {
    const int step = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    if (RAND_bytes(data, step) != 1) return false;
    data += step;
    length -= static_cast<std::size_t>(step);
  }
  return true;
}

// --- PBKDF2 ------------------------------------------------------------------

struct Pbkdf2HmacSha1::State {
  HmacStates hmac;
};

Pbkdf2HmacSha1::Pbkdf2HmacSha1(const std::string& password) : state_(new State) {
  state_->hmac.prepare(reinterpret_cast<const unsigned char*>(password.data()), password.size());
}

Pbkdf2HmacSha1::~Pbkdf2HmacSha1() {
  if (state_) OPENSSL_cleanse(state_.get(), sizeof *state_);
}

bool Pbkdf2HmacSha1::derive(const unsigned char* salt, std::size_t saltLength, unsigned rounds,
                            unsigned char* key, std::size_t keyLength) const {
  // The output blocks are independent chains of SHA-1 blocks; run side by
  // side, round by round, each chain's blocks overlap in the processor with
  // the others' (SHA-1 on one chain waits on its own results).
  constexpr std::size_t kChains = 4;
  const HmacStates& hmac = state_->hmac;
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

// --- HMAC-SHA1 -----------------------------------------------------------------

struct HmacSha1::State {
  HmacStates hmac;
  SHA_CTX running;
};

HmacSha1::HmacSha1(const unsigned char* key, std::size_t keyLength) : state_(new State) {
  state_->hmac.prepare(key, keyLength);
  state_->running = state_->hmac.inner;
}

HmacSha1::~HmacSha1() {
  if (state_) OPENSSL_cleanse(state_.get(), sizeof *state_);
}

void HmacSha1::update(const unsigned char* data, std::size_t length) {
  SHA1_Update(&state_->running, data, length);
}

bool HmacSha1::finish(unsigned char digest[kDigestLength]) {
  unsigned char inner[kShaDigest];
  SHA1_Final(inner, &state_->running);
  SHA_CTX outer = state_->hmac.outer;
  SHA1_Update(&outer, inner, sizeof inner);
  SHA1_Final(digest, &outer);
  return true;
}

// --- AES-256 -------------------------------------------------------------------

struct Aes256::State {
  EVP_CIPHER_CTX* context = nullptr;
  ~State() { EVP_CIPHER_CTX_free(context); }
};

namespace {

// Fetched once: given EVP_aes_256_ecb(), OpenSSL 3 fetches the provider's
// implementation at every EVP_EncryptInit_ex(), under a lock all threads
// share, which with a key per entry keeps most workers waiting.
const EVP_CIPHER* aes256Ecb() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
  return cipher;
}

}  // namespace

Aes256::Aes256(const unsigned char key[kKeyLength]) : state_(new State) {
  state_->context = EVP_CIPHER_CTX_new();
  if (state_->context == nullptr || aes256Ecb() == nullptr ||
      EVP_EncryptInit_ex(state_->context, aes256Ecb(), nullptr, key, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(state_->context, 0) != 1)
    state_.reset();
}

Aes256::~Aes256() = default;

bool Aes256::encryptBlocks(const unsigned char* in, unsigned char* out, std::size_t blocks) {
  // EVP takes int lengths: whole blocks in steps well below INT_MAX.
  constexpr std::size_t kStep = std::size_t{1} << 26;
  std::size_t length = blocks * kBlockLength;
  while (length > 0) {
    const std::size_t step = length < kStep ? length : kStep;
    int written = 0;
    if (EVP_EncryptUpdate(state_->context, out, &written, in, static_cast<int>(step)) != 1 ||
        written != static_cast<int>(step))
      return false;
    in += step;
    out += step;
    length -= step;
  }
  return true;
}

}  // namespace vorn_platform
