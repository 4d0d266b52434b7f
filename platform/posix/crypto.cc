// OpenSSL's libcrypto. PBKDF2 takes one of the two ways of posix/pbkdf2.h,
// as the configure step found libcrypto; HMAC-SHA1 and AES go through the
// EVP interface, whose per-call cost is small beside their long inputs.
#include "platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "posix/pbkdf2.h"

namespace vorn_platform {

namespace {

constexpr std::size_t kShaBlock = 64;
constexpr std::size_t kShaDigest = 20;

// Fetched once, as aes256Ecb() below is (and for the same reason).
const EVP_MD* sha1() {
  static EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return digest;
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

#if VORN_HAVE_SHA1_BLOCKS
struct Pbkdf2HmacSha1::State {
  explicit State(const std::string& password) : blocks(password) {}
  detail::Sha1BlockPbkdf2 blocks;
};

bool Pbkdf2HmacSha1::derive(const unsigned char* salt, std::size_t saltLength, unsigned rounds,
                            unsigned char* key, std::size_t keyLength) const {
  return state_->blocks.derive(salt, saltLength, rounds, key, keyLength);
}
#else
struct Pbkdf2HmacSha1::State {
  explicit State(const std::string& password) : password(password) {}
  ~State() { OPENSSL_cleanse(&password[0], password.size()); }
  std::string password;
};

bool Pbkdf2HmacSha1::derive(const unsigned char* salt, std::size_t saltLength, unsigned rounds,
                            unsigned char* key, std::size_t keyLength) const {
  return detail::pbkdf2ThroughEvp(state_->password, salt, saltLength, rounds, key, keyLength);
}
#endif

Pbkdf2HmacSha1::Pbkdf2HmacSha1(const std::string& password) : state_(new State(password)) {}

Pbkdf2HmacSha1::~Pbkdf2HmacSha1() = default;

// --- HMAC-SHA1 -----------------------------------------------------------------

// The running hash of the key xor ipad and then the data, and the hash of
// the key xor opad that finish() goes on with.
struct HmacSha1::State {
  EVP_MD_CTX* inner = EVP_MD_CTX_new();
  EVP_MD_CTX* outer = EVP_MD_CTX_new();
  bool failed = false;  // an update failed: finish() fails
  ~State() {
    EVP_MD_CTX_free(inner);
    EVP_MD_CTX_free(outer);
  }
};

HmacSha1::HmacSha1(const unsigned char* key, std::size_t keyLength) : state_(new State) {
  unsigned char block[kShaBlock] = {};
  bool ok = state_->inner != nullptr && state_->outer != nullptr && sha1() != nullptr;
  if (ok && keyLength > kShaBlock) {
    ok = EVP_Digest(key, keyLength, block, nullptr, sha1(), nullptr) == 1;
  } else if (keyLength > 0) {
    std::memcpy(block, key, keyLength);
  }
  unsigned char pad[kShaBlock];
  for (std::size_t i = 0; i < kShaBlock; ++i) pad[i] = block[i] ^ 0x36;
  ok = ok && EVP_DigestInit_ex(state_->inner, sha1(), nullptr) == 1 &&
       EVP_DigestUpdate(state_->inner, pad, kShaBlock) == 1;
  for (std::size_t i = 0; i < kShaBlock; ++i) pad[i] = block[i] ^ 0x5c;
  ok = ok && EVP_DigestInit_ex(state_->outer, sha1(), nullptr) == 1 &&
       EVP_DigestUpdate(state_->outer, pad, kShaBlock) == 1;
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(pad, sizeof pad);
  if (!ok) state_.reset();
}

HmacSha1::~HmacSha1() = default;

void HmacSha1::update(const unsigned char* data, std::size_t length) {
  if (EVP_DigestUpdate(state_->inner, data, length) != 1) state_->failed = true;
}

HmacSha1::HmacSha1(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<HmacSha1> HmacSha1::copy() const {
  std::unique_ptr<State> copied(new (std::nothrow) State);
  if (!copied || state_->failed || copied->inner == nullptr || copied->outer == nullptr ||
      EVP_MD_CTX_copy_ex(copied->inner, state_->inner) != 1 ||
      EVP_MD_CTX_copy_ex(copied->outer, state_->outer) != 1)
    return nullptr;
  return std::unique_ptr<HmacSha1>(new (std::nothrow) HmacSha1(std::move(copied)));
}

bool HmacSha1::finish(unsigned char digest[kDigestLength]) {
  unsigned char inner[kShaDigest];
  const bool ok = !state_->failed && EVP_DigestFinal_ex(state_->inner, inner, nullptr) == 1 &&
                  EVP_DigestUpdate(state_->outer, inner, sizeof inner) == 1 &&
                  EVP_DigestFinal_ex(state_->outer, digest, nullptr) == 1;
  OPENSSL_cleanse(inner, sizeof inner);
  return ok;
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
