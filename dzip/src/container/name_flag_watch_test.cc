#include "container/name_flag_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dzip_writer {
namespace {

// A local (30 bytes) or central (46 bytes) header's fixed part as libzip
// writes it, with `flags` and a name of `nameLength` bytes.
std::string header(bool local, unsigned flags, std::size_t nameLength) {
  std::string fixed(local ? 30 : 46, '\x01');
  fixed.replace(0, 4, local ? std::string("PK\x03\x04", 4) : std::string("PK\x01\x02", 4));
  const std::size_t flagsAt = local ? 6 : 8, nameAt = local ? 26 : 28;
  fixed[flagsAt] = static_cast<char>(flags & 0xff);
  fixed[flagsAt + 1] = static_cast<char>(flags >> 8);
  fixed[nameAt] = static_cast<char>(nameLength & 0xff);
  fixed[nameAt + 1] = static_cast<char>(nameLength >> 8);
  return fixed;
}

TEST(NameFlagWatchTest, ClearsTheFlagOfANameThatIsNotUtf8AndOfNothingElse) {
  const std::string surrogate = "sur\xed\xa0\x80";
  const struct {
    const char* what;
    std::string first, second;
    std::uint64_t gap;       // bytes between the two writes
    std::int64_t corrected;  // the flags' offset from the first write, or -1
  } cases[] = {
      {"a local header and a surrogate", header(true, 0x0801, surrogate.size()), surrogate, 0, 6},
      {"a central header and an overlong form", header(false, 0x0800, 6), "over\xc0\xaf", 0, 8},
      {"a name that is UTF-8", header(true, 0x0800, 5), "caf\xc3\xa9", 0, -1},
      {"a header that does not flag its name", header(true, 0x0001, surrogate.size()), surrogate, 0, -1},
      {"a name of another length", header(true, 0x0800, 7), surrogate, 0, -1},
      {"a name written elsewhere", header(true, 0x0800, surrogate.size()), surrogate, 1, -1},
      // Entry data shaped as a flagged header, followed by the next entry's
      // header: a header holds control bytes, which no flagged name does.
      {"data shaped as a header", header(true, 0x0800, 30), header(true, 0, 3), 0, -1},
      {"a name with a control byte", header(true, 0x0800, 4), "a\x01\xc0\xaf", 0, -1},
  };
  for (const auto& c : cases) {
    NameFlagWatch watch;
    unsigned char flags[2] = {0xff, 0xff};
    const std::uint64_t at = 1000;
    EXPECT_EQ(watch.flagsToCorrect(c.first.data(), c.first.size(), at, flags), -1) << c.what;
    const std::int64_t corrected =
        watch.flagsToCorrect(c.second.data(), c.second.size(), at + c.first.size() + c.gap, flags);
    EXPECT_EQ(corrected, c.corrected < 0 ? -1 : static_cast<std::int64_t>(at) + c.corrected) << c.what;
    if (c.corrected >= 0) {
      // The other flags stay as they were.
      const auto low = static_cast<unsigned char>(c.first[static_cast<std::size_t>(c.corrected)]);
      const auto high = static_cast<unsigned char>(c.first[static_cast<std::size_t>(c.corrected) + 1]);
      EXPECT_EQ(flags[0], low) << c.what;
      EXPECT_EQ(flags[1], high & ~0x08) << c.what;
    }
  }
}

}  // namespace
}  // namespace dzip_writer
