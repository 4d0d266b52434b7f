// CNG (bcrypt), as libzip itself uses on Windows. The algorithm providers
// are opened once per process and shared: CNG allows one algorithm handle
// to be used by several threads at once.
#include "platform/crypto.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace vorn_platform {

namespace {

// An NTSTATUS is signed, with its top bit set for warnings and errors: 0xC0000008 is negative and
// fails, while 0 and informational codes pass.
bool succeeded(NTSTATUS status) { return status >= 0; }

// Owns one algorithm handle, null when it could not be opened, which the callers must check. It
// cannot be copied, since two destructors would close the same handle.
class Provider {
 public:
  Provider(LPCWSTR algorithm, ULONG flags) {
    if (!succeeded(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags))) handle_ = nullptr;
  }
  ~Provider() {
    if (handle_ != nullptr) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// The static is set up by the first call, once even when threads race for it. A failed opening is
// kept too, so later calls return null without trying again. The HMAC flag is what lets a hash
// made from this provider take a key.
BCRYPT_ALG_HANDLE hmacSha1Provider() {
  static const Provider provider(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  return provider.get();
}

// AES in ECB mode, each block on its own; set on the provider, as every key
// made from it is used so.
BCRYPT_ALG_HANDLE aesEcbProvider() {
  static const Provider provider(BCRYPT_AES_ALGORITHM, 0);
  // Also run once, after the provider is opened and before any key is made. If the mode cannot be
  // set the function returns null, so no key is ever used in the provider's default chaining mode.
  static const bool ecb =
      provider.get() != nullptr &&
      succeeded(BCryptSetProperty(provider.get(), BCRYPT_CHAINING_MODE,
                                  reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                  sizeof(BCRYPT_CHAIN_MODE_ECB), 0));
  return ecb ? provider.get() : nullptr;
}

}  // namespace

bool secureRandom(unsigned char* data, std::size_t length) {
  while (length > 0) {
    // CNG takes 32-bit lengths, while size_t may have 64 bits, so longer requests go in several
    // steps. A length of 0 succeeds without a call; after a failure the buffer may be partly
    // filled.
    const ULONG step = length > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(length);
    if (!succeeded(BCryptGenRandom(nullptr, data, step, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    data += step;
    length -= step;
  }
  return true;
}

// --- PBKDF2 ------------------------------------------------------------------

struct Pbkdf2HmacSha1::State {
  std::string password;
};

Pbkdf2HmacSha1::Pbkdf2HmacSha1(const std::string& password) : state_(new State{password}) {}

Pbkdf2HmacSha1::~Pbkdf2HmacSha1() {
  // SecureZeroMemory, because the compiler may drop an ordinary memset() of memory that is about
  // to be freed.
  if (state_) SecureZeroMemory(&state_->password[0], state_->password.size());
}

bool Pbkdf2HmacSha1::derive(const unsigned char* salt, std::size_t saltLength, unsigned rounds,
                            unsigned char* key, std::size_t keyLength) const {
  BCRYPT_ALG_HANDLE provider = hmacSha1Provider();
  if (provider == nullptr) return false;
  // CNG wants a non-const pointer. The state is reached through a pointer, so this const method
  // can still give one; an empty password goes as null with length 0.
  std::string& password = state_->password;
  return succeeded(
      BCryptDeriveKeyPBKDF2(provider, reinterpret_cast<PUCHAR>(password.empty() ? nullptr : &password[0]),
                            static_cast<ULONG>(password.size()), const_cast<PUCHAR>(salt),
                            static_cast<ULONG>(saltLength), rounds, key, static_cast<ULONG>(keyLength), 0));
}

// --- HMAC-SHA1 -----------------------------------------------------------------

struct HmacSha1::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

// Failure is shown by an empty state_. update(), finish() and copy() use state_ unchecked, so they
// must not be called on such an object.
HmacSha1::HmacSha1(const unsigned char* key, std::size_t keyLength) : state_(new State) {
  BCRYPT_ALG_HANDLE provider = hmacSha1Provider();
  if (provider == nullptr ||
      !succeeded(BCryptCreateHash(provider, &state_->hash, nullptr, 0, const_cast<PUCHAR>(key),
                                  static_cast<ULONG>(keyLength), 0))) {
    // Nulled before the reset so that ~State() does not destroy a handle that was never made.
    state_->hash = nullptr;
    state_.reset();
  }
}

HmacSha1::~HmacSha1() = default;

void HmacSha1::update(const unsigned char* data, std::size_t length) {
  // update() returns nothing, so a failure is remembered: the rest of the data and all later
  // updates are skipped, and finish() then returns false.
  while (length > 0 && !state_->failed) {
    const ULONG step = length > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(length);
    state_->failed = !succeeded(BCryptHashData(state_->hash, const_cast<PUCHAR>(data), step, 0));
    data += step;
    length -= step;
  }
}

// Ends the hash: the handle was made without the reusable flag, so nothing can be added
// afterwards. Take a copy() first to go on from this point.
bool HmacSha1::finish(unsigned char digest[kDigestLength]) {
  return !state_->failed && succeeded(BCryptFinishHash(state_->hash, digest, kDigestLength, 0));
}

HmacSha1::HmacSha1(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Duplicates the hash with all data added so far. Each object then owns its own handle, and
// finishing one leaves the other usable. Returns null after an earlier failed update, when memory
// runs out or when CNG refuses.
std::unique_ptr<HmacSha1> HmacSha1::copy() const {
  std::unique_ptr<State> copied(new (std::nothrow) State);
  if (!copied || state_->failed) return nullptr;
  if (!succeeded(BCryptDuplicateHash(state_->hash, &copied->hash, nullptr, 0, 0))) {
    copied->hash = nullptr;
    return nullptr;
  }
  return std::unique_ptr<HmacSha1>(new (std::nothrow) HmacSha1(std::move(copied)));
}

// --- AES-256 -------------------------------------------------------------------

struct Aes256::State {
  BCRYPT_KEY_HANDLE key = nullptr;
  ~State() {
    if (key != nullptr) BCryptDestroyKey(key);
  }
};

Aes256::Aes256(const unsigned char key[kKeyLength]) : state_(new State) {
  BCRYPT_ALG_HANDLE provider = aesEcbProvider();
  if (provider == nullptr ||
      !succeeded(BCryptGenerateSymmetricKey(provider, &state_->key, nullptr, 0, const_cast<PUCHAR>(key),
                                            static_cast<ULONG>(kKeyLength), 0))) {
    // As in HmacSha1, a failed setup leaves state_ empty, and encryptBlocks() does not check for
    // that.
    state_->key = nullptr;
    state_.reset();
  }
}

Aes256::~Aes256() = default;

bool Aes256::encryptBlocks(const unsigned char* in, unsigned char* out, std::size_t blocks) {
  // 64 MiB fits a ULONG and is a whole number of 16-byte AES blocks (4,194,304), which ULONG_MAX
  // is not. ECB carries nothing from block to block, so the split does not change the output.
  constexpr std::size_t kStep = std::size_t{1} << 26;
  std::size_t length = blocks * kBlockLength;
  while (length > 0) {
    const std::size_t step = length < kStep ? length : kStep;
    ULONG written = 0;
    // No IV and no padding flag: the output is as long as the input, and any other count written
    // is treated as a failure.
    if (!succeeded(BCryptEncrypt(state_->key, const_cast<PUCHAR>(in), static_cast<ULONG>(step), nullptr,
                                 nullptr, 0, out, static_cast<ULONG>(step), &written, 0)) ||
        written != step)
      return false;
    in += step;
    out += step;
    length -= step;
  }
  return true;
}

}  // namespace vorn_platform
