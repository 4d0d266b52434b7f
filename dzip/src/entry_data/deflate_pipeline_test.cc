// A deflated file in pieces made longer at its last piece, as the writer
// makes one whose data would end at byte 0xFFFFFFFF of the archive
// (endPieces()): its data must still inflate to the file and, with a
// password, decrypt with the keys a reader derives from the password and
// the salt, and end with the code of the ciphertext; on the consumer's
// thread and on workers. (Whole archives of that size are read back by real
// readers in the ZIP64 tests, which take minutes, in one build.)
#include "entry_data/deflate_pipeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "entry_data/continued_deflate.h"
#include "platform/file_status.h"
#include "support/raw_inflate.h"
#include "support/scratch_dir.h"

namespace dzip_writer {
namespace {

constexpr std::size_t kBudget = 48u << 20;

using vorn_testing::inflated;

const unsigned char* bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The entry's data as libzip would copy it: [salt, verifier] pieces
// [code], with the block before the last piece when `lengthen`.
std::string entryData(DeflatePipeline& pipeline, std::size_t index, bool lengthen) {
  std::string data;
  const std::size_t pieces = pipeline.pieces(index);
  for (std::size_t at = 0; at < pieces; ++at) {
    const DeflatedData* piece = pipeline.await(index, at);
    EXPECT_NE(piece, nullptr);
    if (piece == nullptr) return data;
    if (at == 0 && pipeline.password() != nullptr)
      data.append(reinterpret_cast<const char*>(pipeline.aesHeader(index)), kAesHeaderLength);
    if (at + 1 == pieces) {
      unsigned char block[kEmptyBlockLength] = {};
      EXPECT_TRUE(pipeline.endPieces(index, lengthen, block));
      if (lengthen) data.append(reinterpret_cast<const char*>(block), sizeof block);
    }
    data.append(reinterpret_cast<const char*>(piece->data.data()), piece->data.size());
    pipeline.release(index, at);
  }
  if (pipeline.password() != nullptr)
    data.append(reinterpret_cast<const char*>(pipeline.aesCode(index)), kAesCodeLength);
  return data;
}

// The deflate stream in WinZip AES-256 data, checked as a reader checks it;
// "!" when the verifier or the code is not the password's.
std::string decrypted(const std::string& data, const vorn_platform::Pbkdf2HmacSha1& password) {
  unsigned char keys[2 * vorn_platform::Aes256::kKeyLength + 2];
  if (data.size() < kAesOverhead || !password.derive(bytes(data), kAesSaltLength, 1000, keys, sizeof keys) ||
      data.compare(kAesSaltLength, 2, reinterpret_cast<const char*>(keys + 64), 2) != 0)
    return "!";
  std::string stream = data.substr(kAesHeaderLength, data.size() - kAesOverhead);
  vorn_platform::HmacSha1 hmac(keys + 32, 32);
  unsigned char digest[vorn_platform::HmacSha1::kDigestLength];
  if (!hmac.ok()) return "!";
  hmac.update(bytes(stream), stream.size());
  if (!hmac.finish(digest) || data.compare(data.size() - kAesCodeLength, kAesCodeLength,
                                           reinterpret_cast<const char*>(digest), kAesCodeLength) != 0)
    return "!";
  vorn_platform::Aes256 cipher(keys);
  if (!cipher.ok() ||
      !aesCounterModeAt(cipher, 0, reinterpret_cast<unsigned char*>(&stream[0]), stream.size()))
    return "!";
  return stream;
}

TEST(DeflatePipelineTest, AnEmptyBlockBeforeTheLastPieceLeavesTheDataWhole) {
  vorn_testing::ScratchDir dir;
  std::string text;
  for (std::uint64_t line = 0; text.size() < (7u << 19); ++line)
    text += "line " + std::to_string(line * 7919 % 100003) + "\n";
  const std::string path = dir.write("f.txt", text);
  Entry entry;
  entry.setSourceAndName(path, "f.txt");
  ASSERT_TRUE(vorn_platform::statPath(path, vorn_platform::FollowLink::kYes, entry.status));
  const vorn_platform::Pbkdf2HmacSha1 key("pw");

  for (const bool encrypted : {false, true}) {
    for (const unsigned workers : {0u, 2u}) {
      SCOPED_TRACE(std::string(encrypted ? "with" : "without") + " a password, " + std::to_string(workers) +
                   " workers");
      std::size_t lengths[2] = {};
      for (const bool lengthen : {false, true}) {
        ReadProgress progress;
        DeflatePipeline pipeline(workers, 5, kBudget, encrypted ? &key : nullptr, progress);
        const std::size_t index = pipeline.add(entry);
        ASSERT_TRUE(pipeline.start());
        ASSERT_GT(pipeline.pieces(index), 2u);
        const std::string data = entryData(pipeline, index, lengthen);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(pipeline.form(index), PieceForm::kDeflated);
        EXPECT_TRUE(inflated(encrypted ? decrypted(data, key) : data) == text)
            << (lengthen ? "lengthened" : "");
        lengths[lengthen ? 1 : 0] = data.size();
      }
      EXPECT_EQ(lengths[1], lengths[0] + kEmptyBlockLength);
    }
  }
}

}  // namespace
}  // namespace dzip_writer
