// The block walk must find the final block where zlib's inflate, stopping
// at each block, finds it, in streams made by zlib and libdeflate with every
// kind of block and code: fixed, dynamic with codes up to 15 bits long (past
// the first look-up table), incomplete distance codes, stored blocks, runs of
// literals. It must refuse what is not one complete stream.
#include "entry_data/deflate_blocks.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace dzip_writer {
namespace {

using Bytes = std::vector<unsigned char>;

// Where zlib's inflate finds the final block's header, in bits; ~0 when it
// does not inflate the bytes as one stream that ends at their last byte.
std::uint64_t zlibFinalHeader(const Bytes& stream) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return ~std::uint64_t{0};
  z.next_in = const_cast<unsigned char*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  std::vector<unsigned char> out(1 << 16);
  std::uint64_t header = 0, result = ~std::uint64_t{0};
  bool startOfBlock = true;
  for (;;) {
    if (startOfBlock) header = (stream.size() - z.avail_in) * std::uint64_t{8} - (z.data_type & 7);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int code = inflate(&z, Z_BLOCK);
    if (code == Z_STREAM_END) {
      if (z.avail_in == 0) result = header;
      break;
    }
    if (code != Z_OK && !(code == Z_BUF_ERROR && z.avail_out == 0)) break;
    if (z.avail_in == 0 && z.avail_out != 0 && (z.data_type & 128) == 0) break;  // cut short
    // At a block's end zlib says so, and the next call reads the next header.
    startOfBlock = (z.data_type & 128) != 0 && (z.data_type & 64) == 0;
  }
  inflateEnd(&z);
  return result;
}

Bytes zlibDeflated(const Bytes& data, int level, int strategy, std::size_t flushEvery) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 9, strategy), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64 * (data.size() / flushEvery + 1));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::size_t at = 0;
  do {
    const std::size_t step = std::min(flushEvery, data.size() - at);
    z.next_in = const_cast<unsigned char*>(data.data() + at);
    z.avail_in = static_cast<uInt>(step);
    at += step;
    // Z_BLOCK and Z_PARTIAL_FLUSH end blocks anywhere in a byte; Z_FULL_FLUSH
    // adds an empty stored block.
    const int flush = at == data.size() ? Z_FINISH : (at / flushEvery) % 2 ? Z_BLOCK : Z_FULL_FLUSH;
    EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
  } while (at < data.size());
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

Bytes libdeflateDeflated(const Bytes& data, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
  out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

// Bytes of a few kinds: text; values so skewed that their codes are up to 15
// bits long; random bytes (stored); one byte over and over (one distance).
Bytes content(std::size_t size, int kind, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out;
  out.reserve(size);
  std::geometric_distribution<int> skewed(0.45);
  while (out.size() < size) {
    if (kind == 0) {
      const std::string word = "word" + std::to_string(random() % 500) + (random() % 7 ? " " : "\n");
      out.insert(out.end(), word.begin(), word.end());
    } else if (kind == 1) {
      out.push_back(static_cast<unsigned char>(skewed(random) % 256));
    } else if (kind == 2) {
      out.push_back(static_cast<unsigned char>(random()));
    } else {
      out.push_back('a');
    }
  }
  out.resize(size);
  return out;
}

TEST(DeflateBlocksTest, FindsTheFinalBlockWhereZlibDoes) {
  struct Maker {
    const char* name;
    Bytes (*make)(const Bytes&);
  };
  const Maker makers[] = {
      {"zlib 6, many blocks", [](const Bytes& d) { return zlibDeflated(d, 6, Z_DEFAULT_STRATEGY, 5000); }},
      {"zlib fixed codes", [](const Bytes& d) { return zlibDeflated(d, 6, Z_FIXED, 70000); }},
      {"zlib Huffman only", [](const Bytes& d) { return zlibDeflated(d, 6, Z_HUFFMAN_ONLY, 1 << 30); }},
      {"zlib run lengths", [](const Bytes& d) { return zlibDeflated(d, 6, Z_RLE, 30000); }},
      {"zlib stored", [](const Bytes& d) { return zlibDeflated(d, 0, Z_DEFAULT_STRATEGY, 100000); }},
      {"libdeflate 1", [](const Bytes& d) { return libdeflateDeflated(d, 1); }},
      {"libdeflate 5", [](const Bytes& d) { return libdeflateDeflated(d, 5); }},
      {"libdeflate 12", [](const Bytes& d) { return libdeflateDeflated(d, 12); }},
  };
  for (const Maker& maker : makers) {
    for (int kind = 0; kind < 4; ++kind) {
      for (std::size_t size : {0, 1, 100, 20000, 300000}) {
        if (size > 20000 && std::string(maker.name) == "libdeflate 12") continue;  // slow, and like 5
        const Bytes stream = maker.make(content(size, kind, static_cast<unsigned>(size) + kind));
        const std::uint64_t expected = zlibFinalHeader(stream);
        ASSERT_NE(expected, ~std::uint64_t{0}) << maker.name;
        FinalBlock found;
        ASSERT_TRUE(findFinalBlock(stream.data(), stream.size(), found))
            << maker.name << ", kind " << kind << ", " << size << " bytes";
        EXPECT_EQ(found.headerBit, expected) << maker.name << ", kind " << kind << ", " << size << " bytes";
        EXPECT_EQ((found.endBit + 7) / 8, stream.size()) << maker.name;
      }
    }
  }
}

TEST(DeflateBlocksTest, RefusesWhatIsNotOneCompleteStream) {
  const Bytes stream = libdeflateDeflated(content(300000, 0, 3), 5);
  const Bytes skewed = libdeflateDeflated(content(100000, 1, 4), 5);
  Bytes withTail = stream;
  withTail.push_back(0);
  Bytes badLength = zlibDeflated(content(1000, 2, 5), 0, Z_DEFAULT_STRATEGY, 1 << 30);
  badLength[3] ^= 1;  // the stored block's NLEN no longer its LEN's complement
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"cut in its last block", Bytes(stream.begin(), stream.end() - 1)},
      {"cut in half", Bytes(stream.begin(), stream.begin() + stream.size() / 2)},
      {"cut where its codes are long", Bytes(skewed.begin(), skewed.end() - 40)},
      {"followed by a byte", withTail},
      {"reserved block type", {0x07, 0x00}},
      {"a stored block's lengths that disagree", badLength},
      {"a stored block longer than the bytes", {0x01, 0x10, 0x00, 0xEF, 0xFF, 'a'}},
      {"zeros", Bytes(64, 0)},
  };
  for (const Case& c : cases) {
    FinalBlock found;
    EXPECT_FALSE(findFinalBlock(c.bytes.data(), c.bytes.size(), found)) << c.what;
  }
}

TEST(DeflateBlocksTest, AStreamWithABitFlippedIsRefusedOrWalkedAsZlibInflatesIt) {
  // Every bit of a short stream of each kind of block flipped in turn: the
  // walk must stay within the bytes and, where zlib inflates the changed
  // stream as one, find its final block where zlib does (it may accept what
  // zlib refuses: it checks no distance, and takes incomplete codes). The
  // longer stream is walked by a second walk ahead as well, which a flipped
  // bit may throw out of step for good.
  const Bytes streams[] = {libdeflateDeflated(content(3000, 0, 1), 5),
                           libdeflateDeflated(content(9000, 1, 6), 5),
                           zlibDeflated(content(3000, 1, 2), 6, Z_DEFAULT_STRATEGY, 1000),
                           zlibDeflated(content(500, 0, 3), 6, Z_FIXED, 1 << 30),
                           zlibDeflated(content(100, 2, 4), 0, Z_DEFAULT_STRATEGY, 1 << 30)};
  int accepted = 0;
  for (const Bytes& stream : streams) {
    for (std::size_t bit = 0; bit < stream.size() * 8; ++bit) {
      Bytes changed = stream;
      changed[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
      const std::uint64_t expected = zlibFinalHeader(changed);
      FinalBlock found;
      const bool walked = findFinalBlock(changed.data(), changed.size(), found);
      if (expected == ~std::uint64_t{0}) continue;
      ++accepted;
      EXPECT_TRUE(walked && found.headerBit == expected) << "bit " << bit;
    }
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace dzip_writer
