#include "items/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace dzip_writer {
namespace {

// The name lives in the source's bytes when it ends them, else apart: both
// must read back as given through renames, copies and moves (which move
// a short source's bytes), and stay NUL-terminated for libzip.
TEST(EntryTest, NameAndSourceReadBackAsGivenThroughRenamesCopiesAndMoves) {
  const struct {
    std::string source, name, renamed;
  } cases[] = {
      {"tree/sub/file.txt", "tree/sub/file.txt", "info.dat"},    // the whole source, then apart
      {"/abs/tree/a", "tree/a", "a"},                            // its end, then a shorter end
      {"tree/dir", "tree/dir/", "tree/dir/"},                    // a directory: apart, renamed alike
      {"s", "x", "s"},                                           // apart, then the whole source
      {"C:\\w\\tree\\f", "tree/f", "tree/f"},                    // other separators: apart
      {"dir/name", "", "name"},                                  // empty, then an end
      {std::string(300, 'p') + "/f", "f", std::string(40, 'n')}  // long source, long name apart
  };
  for (const auto& c : cases) {
    Entry entry;
    entry.setSourceAndName(c.source, c.name);
    EXPECT_EQ(entry.source(), c.source);
    EXPECT_EQ(entry.name(), c.name);
    EXPECT_EQ(entry.name().data()[c.name.size()], '\0') << c.name;

    entry.setName(entry.name());  // its own bytes
    EXPECT_EQ(entry.name(), c.name);
    entry.setName(c.renamed);
    EXPECT_EQ(entry.name(), c.renamed) << c.source;
    EXPECT_EQ(entry.name().data()[c.renamed.size()], '\0') << c.renamed;
    EXPECT_EQ(entry.source(), c.source);

    entry.setLinkTarget("../target");
    const Entry copy = entry;
    std::vector<Entry> moved;
    moved.push_back(std::move(entry));
    moved.resize(50);                               // moves it again
    for (const Entry& e : {copy, moved.front()}) {  // copies of both
      EXPECT_EQ(e.source(), c.source);
      EXPECT_EQ(e.name(), c.renamed) << c.source;
      EXPECT_EQ(e.linkTarget(), "../target");
    }
    EXPECT_EQ(moved.front().name(), c.renamed);
    Entry assigned;
    assigned.setSourceAndName("other", "other/");
    assigned = copy;
    EXPECT_EQ(assigned.name(), c.renamed);
    EXPECT_EQ(assigned.source(), c.source);
  }
  EXPECT_TRUE(Entry().linkTarget().empty());
}

}  // namespace
}  // namespace dzip_writer
