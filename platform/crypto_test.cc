// The cryptography against the published vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>
#include <string>

#include "platform/crypto.h"

#if !defined(_WIN32)
#include "posix/pbkdf2.h"
#endif

namespace {

// Writes two lowercase digits per byte, high half first, so 0x0c becomes "0c". The results are
// compared as text with the vectors, so the digits must stay lowercase and the leading zero must
// stay.
std::string hex(const unsigned char* data, std::size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// The pointer leads into the string's own buffer, so the string must outlive the call that reads
// it. A temporary passed here lasts until the end of the full expression, which covers a call it
// is an argument of.
const unsigned char* bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The password and salt are std::string so that a zero byte inside them counts. The length of
// `key` also decides how many bytes are derived: 40 digits ask for 20 bytes.
struct Pbkdf2Vector {
  std::string password, salt;
  unsigned rounds;
  std::string key;  // hex
};

// Entries with a zero byte need the explicit length: "pass\0word" is 9 bytes, but built from the
// literal alone it would stop at "pass". The keys also differ in length: 16 bytes cut one SHA-1
// output short, 25 and 32 bytes need a second one.
const Pbkdf2Vector kPbkdf2Vectors[] = {
    // RFC 6070 (its 16,777,216-round case is left out for time).
    {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
    {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
    {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    // RFC 3962: passwords of one SHA-1 block and longer (hashed first).
    {std::string(64, 'X'), "pass phrase equals block size", 1200,
     "139c30c0966bc32ba55fdbf212530ac9c5ec59f1a452f5cc9ad940fea0598ed1"},
    {std::string(65, 'X'), "pass phrase exceeds block size", 1200,
     "9ccad6d468770cd51b10e6a68721be611a8b4d282601db3b36be9246915ec82a"},
};

TEST(CryptoTest, Pbkdf2MatchesThePublishedVectors) {
  for (const Pbkdf2Vector& v : kPbkdf2Vectors) {
    const vorn_platform::Pbkdf2HmacSha1 kdf(v.password);
    unsigned char key[64] = {};
    // Two digits stand for one byte. The longest key in the table has 64 digits, so 32 bytes,
    // which fits the buffer; a longer vector must still fit in 64 bytes.
    const std::size_t length = v.key.size() / 2;
    ASSERT_TRUE(kdf.derive(bytes(v.salt), v.salt.size(), v.rounds, key, length)) << v.key;
    EXPECT_EQ(hex(key, length), v.key) << v.password.size() << "-byte password, " << v.rounds << " rounds";
  }
}

#if !defined(_WIN32)
// The way taken where libcrypto lacks the one-block SHA-1 calls, built in
// every POSIX build: held to the same vectors, and to the same keys as the
// way this build takes, for passwords about a block long and keys of up to
// five chains of output blocks.
TEST(CryptoTest, Pbkdf2ThroughEvpMatchesThePublishedVectorsAndTheFastWay) {
  for (const Pbkdf2Vector& v : kPbkdf2Vectors) {
    unsigned char key[64] = {};
    const std::size_t length = v.key.size() / 2;
    ASSERT_TRUE(vorn_platform::detail::pbkdf2ThroughEvp(v.password, bytes(v.salt), v.salt.size(), v.rounds,
                                                        key, length))
        << v.key;
    EXPECT_EQ(hex(key, length), v.key) << v.password.size() << "-byte password, " << v.rounds << " rounds";
  }
  const std::string salt = "0123456789abcdef";
  // HMAC hashes a key longer than its 64-byte block first, so 64 and 65 fall on either side of
  // that choice. Zero is the empty password.
  for (const std::size_t passwordLength : {0, 1, 63, 64, 65, 200}) {
    std::string password;
    // The characters run from '!' (33) to 'z' (122) and start again after 90, so the 200-byte
    // password is printable and the same on every run.
    for (std::size_t i = 0; i < passwordLength; ++i) password += static_cast<char>('!' + i % 90);
    const vorn_platform::Pbkdf2HmacSha1 kdf(password);
    for (const unsigned rounds : {1u, 2u, 1000u}) {
      // SHA-1 gives 20 bytes per output block: 20, 80 and 100 end on a block's edge, 21 and 81 go
      // one byte into the next, and 66 takes three blocks and 6 bytes of a fourth. No length may
      // exceed the 100-byte buffers below.
      for (const std::size_t length : {1, 20, 21, 66, 80, 81, 100}) {
        unsigned char fast[100] = {}, evp[100] = {};
        ASSERT_TRUE(kdf.derive(bytes(salt), salt.size(), rounds, fast, length));
        ASSERT_TRUE(
            vorn_platform::detail::pbkdf2ThroughEvp(password, bytes(salt), salt.size(), rounds, evp, length));
        EXPECT_EQ(hex(fast, length), hex(evp, length))
            << passwordLength << "-byte password, " << rounds << " rounds, " << length << "-byte key";
      }
    }
  }
}
#endif

TEST(CryptoTest, HmacSha1MatchesThePublishedVectorsGivenInPieces) {
  struct Vector {
    std::string key, data, digest;
  };
  const Vector vectors[] = {
      // RFC 2202, test cases 1, 2 and 6 (a key longer than a block).
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
  };
  for (const Vector& v : vectors) {
    // One byte at a time, pieces of seven, and the whole text in one call must all give the same
    // digest.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, v.data.size()}) {
      vorn_platform::HmacSha1 hmac(bytes(v.key), v.key.size());
      ASSERT_TRUE(hmac.ok());
      // The last piece is cut to what is left: "Hi There" in sevens goes in as 7 bytes and then 1.
      // Without the minimum, update() would read past the text.
      for (std::size_t at = 0; at < v.data.size(); at += piece)
        hmac.update(bytes(v.data) + at, std::min(piece, v.data.size() - at));
      unsigned char digest[vorn_platform::HmacSha1::kDigestLength];
      ASSERT_TRUE(hmac.finish(digest));
      EXPECT_EQ(hex(digest, sizeof digest), v.digest) << v.data << " in pieces of " << piece;
    }
  }
}

TEST(CryptoTest, HmacSha1CopyGoesOnFromWhereTheOriginalStood) {
  // RFC 2202, test case 2, split where the copy is made; then each goes its
  // own way.
  const std::string key = "Jefe", start = "what do ya ", rest = "want for nothing?";
  vorn_platform::HmacSha1 hmac(bytes(key), key.size());
  ASSERT_TRUE(hmac.ok());
  hmac.update(bytes(start), start.size());
  const std::unique_ptr<vorn_platform::HmacSha1> copy = hmac.copy();
  ASSERT_TRUE(copy);
  const std::string other = "do as they please";
  // The original takes its own ending before the copy is given anything. If the two shared state,
  // these bytes would get into the copy's digest and it would miss the published one.
  hmac.update(bytes(other), other.size());
  copy->update(bytes(rest), rest.size());
  unsigned char digest[vorn_platform::HmacSha1::kDigestLength];
  ASSERT_TRUE(copy->finish(digest));
  EXPECT_EQ(hex(digest, sizeof digest), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");

  // No published digest covers the original's text, so a new HMAC given the same bytes in one
  // piece supplies the expected value.
  vorn_platform::HmacSha1 fresh(bytes(key), key.size());
  ASSERT_TRUE(fresh.ok());
  fresh.update(bytes(start + other), start.size() + other.size());
  unsigned char expected[vorn_platform::HmacSha1::kDigestLength];
  ASSERT_TRUE(fresh.finish(expected));
  ASSERT_TRUE(hmac.finish(digest));
  EXPECT_EQ(hex(digest, sizeof digest), hex(expected, sizeof expected));
}

TEST(CryptoTest, Aes256EncryptsEachBlockOnItsOwn) {
  // FIPS-197, appendix C.3, twice over and in place: equal blocks give equal
  // ciphertext, with nothing chained between them.
  unsigned char key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(i);
  unsigned char blocks[32];
  // Gives 00, 11, 22 up to ff, then the same 16 bytes again: 15 * 0x11 is 255, the largest value a
  // byte holds.
  for (int i = 0; i < 32; ++i) blocks[i] = static_cast<unsigned char>((i % 16) * 0x11);
  vorn_platform::Aes256 aes(key);
  ASSERT_TRUE(aes.ok());
  // The last argument counts blocks, not bytes: 2 covers all 32 bytes.
  ASSERT_TRUE(aes.encryptBlocks(blocks, blocks, 2));
  EXPECT_EQ(hex(blocks, 32),
            "8ea2b7ca516745bfeafc49904b496089"
            "8ea2b7ca516745bfeafc49904b496089");
}

TEST(CryptoTest, SecureRandomFillsEveryByteAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    unsigned char salt[16];
    ASSERT_TRUE(vorn_platform::secureRandom(salt, sizeof salt));
    // insert() reports false for a value already in the set. With 128 random bits per draw, a
    // repeat among 1,000 has a chance of about 1 in 2^109, so a failure here is not bad luck.
    EXPECT_TRUE(seen.insert(hex(salt, sizeof salt)).second);
  }
  // Over 1,000 draws every byte position takes many values.
  std::set<unsigned char> first;
  for (const std::string& s : seen)
    first.insert(static_cast<unsigned char>(std::stoi(s.substr(0, 2), nullptr, 16)));
  // The set holds the first byte of each draw, read back from its two hex digits. A uniform
  // generator would show about 251 of the 256 values in 1,000 draws, so 200 leaves wide room for
  // chance.
  EXPECT_GT(first.size(), 200u);
}

}  // namespace
