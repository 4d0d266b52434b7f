// Counter mode in pieces: data encrypted piece by piece at their offsets, in
// any order and at any alignment, must be the data encrypted at once; and
// data taken back to a checkpoint and given again, as if given so at once. (Whole
// entries, and their codes, are checked by real readers in the end-to-end
// tests; pieces at offsets that are not whole blocks only by the ZIP64
// boundary ones, which take minutes.)
#include "entry_data/winzip_aes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace dzip_writer {
namespace {

std::vector<unsigned char> sample(std::size_t size) {
  std::mt19937 random(11);
  std::vector<unsigned char> data(size);
  for (unsigned char& byte : data) byte = static_cast<unsigned char>(random());
  return data;
}

TEST(WinZipAesTest, PiecesAtAnyOffsetEncryptAsTheWholeDoes) {
  const unsigned char key[vorn_platform::Aes256::kKeyLength] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<unsigned char> plain = sample(20000);
  std::vector<unsigned char> whole = plain;
  vorn_platform::Aes256 cipher(key);
  ASSERT_TRUE(cipher.ok());
  ASSERT_TRUE(aesCounterModeAt(cipher, 0, whole.data(), whole.size()));
  ASSERT_NE(whole, plain);

  // Cuts inside a block, at block ends, past the 4 KiB of key stream made at
  // once, and empty pieces; encrypted from the last piece to the first.
  const std::vector<std::size_t> cuts = {0, 1, 15, 16, 17, 17, 4095, 4096, 4113, 8192, 12345, 20000};
  std::vector<unsigned char> pieces = plain;
  for (std::size_t i = cuts.size() - 1; i > 0; --i) {
    vorn_platform::Aes256 own(key);
    ASSERT_TRUE(aesCounterModeAt(own, cuts[i - 1], pieces.data() + cuts[i - 1], cuts[i] - cuts[i - 1]));
  }
  EXPECT_EQ(pieces, whole);

  // Counter mode undoes itself.
  ASSERT_TRUE(aesCounterModeAt(cipher, 0, pieces.data(), pieces.size()));
  EXPECT_EQ(pieces, plain);
}

// What a reader does with an entry: keys from the password and the salt,
// then the code over the ciphertext and the data decrypted. Data given
// after a checkpoint and taken back by rewind() must leave no trace.
TEST(WinZipAesTest, DataGivenAgainAfterARewindIsAsIfGivenSoAtOnce) {
  const vorn_platform::Pbkdf2HmacSha1 password("pw");
  WinZipAesEncryptor aes;
  unsigned char header[kAesHeaderLength];
  ASSERT_TRUE(aes.begin(password, header));
  const std::vector<unsigned char> plain = sample(3000);
  std::vector<unsigned char> data = plain, takenBack = sample(777);
  ASSERT_TRUE(aes.encrypt(data.data(), 1000));
  ASSERT_TRUE(aes.checkpoint());
  ASSERT_TRUE(aes.encrypt(takenBack.data(), takenBack.size()));
  aes.rewind();
  EXPECT_EQ(aes.offset(), 1000u);
  ASSERT_TRUE(aes.encrypt(data.data() + 1000, data.size() - 1000));
  unsigned char code[kAesCodeLength];
  ASSERT_TRUE(aes.finish(code));

  unsigned char keys[2 * vorn_platform::Aes256::kKeyLength + 2];
  ASSERT_TRUE(password.derive(header, kAesSaltLength, 1000, keys, sizeof keys));
  EXPECT_EQ(std::vector<unsigned char>(keys + 64, keys + 66),
            std::vector<unsigned char>(header + kAesSaltLength, header + kAesHeaderLength));
  vorn_platform::HmacSha1 hmac(keys + 32, 32);
  ASSERT_TRUE(hmac.ok());
  hmac.update(data.data(), data.size());
  unsigned char digest[vorn_platform::HmacSha1::kDigestLength];
  ASSERT_TRUE(hmac.finish(digest));
  EXPECT_EQ(std::vector<unsigned char>(code, code + kAesCodeLength),
            std::vector<unsigned char>(digest, digest + kAesCodeLength));
  vorn_platform::Aes256 cipher(keys);
  ASSERT_TRUE(cipher.ok());
  ASSERT_TRUE(aesCounterModeAt(cipher, 0, data.data(), data.size()));
  EXPECT_EQ(data, plain);
}

}  // namespace
}  // namespace dzip_writer
