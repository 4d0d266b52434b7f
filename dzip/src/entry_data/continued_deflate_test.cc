// Pieces deflated apart and joined: zlib must inflate the joined stream to
// the pieces' bytes end to end, whatever bit the last block of each piece
// ended on, and with an empty stored block between them.
#include "entry_data/continued_deflate.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>
#include <set>
#include <string>

#include "support/raw_inflate.h"

namespace dzip_writer {
namespace {

std::string deflated(const std::string& data, libdeflate_compressor* compressor) {
  std::string out(libdeflate_deflate_compress_bound(compressor, data.size()) + kContinuationBytes, '\0');
  const std::size_t size = libdeflate_deflate_compress(compressor, data.data(), data.size(), &out[0],
                                                       out.size() - kContinuationBytes);
  out.resize(size);
  return out;
}

std::string continued(std::string stream) {
  const std::size_t size = stream.size();
  stream.resize(size + kContinuationBytes);
  const std::size_t joined = makeContinuable(reinterpret_cast<unsigned char*>(&stream[0]), size);
  stream.resize(joined);
  return stream;
}

using vorn_testing::inflated;

std::string content(std::size_t size, int kind, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) {
    if (kind == 0) out += "piece " + std::to_string(random() % 1000) + " text\n";
    if (kind == 1) out += static_cast<char>(random());       // stored blocks
    if (kind == 2) out += std::string(random() % 300, 'z');  // long runs
  }
  out.resize(size);
  return out;
}

const std::string kEmptyBlock(reinterpret_cast<const char*>(kEmptyStoredBlock), kEmptyBlockLength);

TEST(ContinuedDeflateTest, JoinedPiecesInflateToTheirBytesEndToEnd) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(5);
  ASSERT_NE(compressor, nullptr);
  // Many sizes and kinds, so the last block ends on every bit of a byte
  // (fewer than three bits free or more), in static, dynamic and stored
  // blocks, and in streams of several blocks.
  std::set<std::size_t> endings;
  for (int kind = 0; kind < 3; ++kind) {
    for (std::size_t size : {0, 1, 2, 3, 7, 100, 1000, 4096, 65535, 65536, 65537, 300000, 1 << 20}) {
      for (unsigned seed = 0; seed < 4; ++seed) {
        const std::string first = content(size, kind, seed), second = content(size / 2 + 5, kind, seed + 9);
        const std::string stream = deflated(first, compressor);
        const std::string joinable = continued(stream);
        ASSERT_GT(joinable.size(), stream.size()) << size << " bytes of kind " << kind;
        endings.insert(joinable.size() - stream.size());
        EXPECT_TRUE(inflated(joinable + deflated(second, compressor)) == first + second)
            << size << " bytes of kind " << kind << ", seed " << seed;
        // Three pieces: the middle one continued too.
        EXPECT_TRUE(inflated(joinable + continued(deflated(second, compressor)) + stream) ==
                    first + second + first)
            << size << " bytes of kind " << kind << ", seed " << seed;
        // An empty stored block between two pieces, which makes the stream
        // longer by its bytes alone.
        EXPECT_TRUE(inflated(joinable + kEmptyBlock + deflated(second, compressor)) == first + second)
            << size << " bytes of kind " << kind << ", seed " << seed;
      }
    }
  }
  EXPECT_EQ(endings.size(), 2u) << "both a 4- and a 5-byte continuation were made";
  libdeflate_free_compressor(compressor);
}

TEST(ContinuedDeflateTest, RefusesWhatIsNotOneCompleteStream) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(5);
  const std::string stream = deflated(content(50000, 0, 1), compressor);
  libdeflate_free_compressor(compressor);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"cut short", stream.substr(0, stream.size() / 2)},
      {"with bytes after it", stream + "xyz"},
      {"not deflate", std::string(100, '\xff')},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    const std::size_t size = bytes.size();
    bytes.resize(size + kContinuationBytes);
    EXPECT_EQ(makeContinuable(reinterpret_cast<unsigned char*>(&bytes[0]), size), 0u) << c.what;
  }
}

}  // namespace
}  // namespace dzip_writer
