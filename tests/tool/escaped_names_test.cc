// A hostile name comes out escaped the same way wherever a person sees it:
// in the library's lastError(), in the writer's dzip_last_error() and in the
// tool's messages. The library once let the C1 byte 0x9B (CSI) through
// while the writer escaped it.
#include <gtest/gtest.h>

#include <string>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "vorn/vorn.h"

namespace {

using vorn_testing::shellQuoted;

#if !defined(_WIN32)
// Whether `text` holds a byte a terminal could act on: a C0 control, DEL,
// or a lone C1 byte.
bool holdsRawControl(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) return true;
  }
  return false;
}
#endif

TEST(EscapedNamesTest, OneNameIsEscapedAlikeInTheLibraryTheWriterAndTheTool) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows names cannot hold control characters, and its code pages keep 0x9B as a character";
#else
  const std::string name =
      "a\nb\x9b"
      "2Jc\tz";
  const std::string escaped = "a\\x0ab\\x9b2Jc\\x09z";
  vorn_testing::ScratchDir dir;
  const std::string archive = dir.path(name + ".zip");
  const std::string missing = dir.path(name);

  using nimbo_core_library::vorn::File;
  File package(File::Create, archive);
  package.insert(missing);
  ASSERT_FALSE(package.close());
  const std::string library = package.lastError();

  ArchiveCommand record = vorn_testing::addItemsRecord();
  record.archiveName = archive.c_str();
  const std::string quotedMissing = "\"" + missing + "\"";
  record.itemList = quotedMissing.c_str();
  ASSERT_NE(dzip(&record), 0);
  const std::string writer = dzip_last_error();

  const auto tool = [&](const std::string& arguments) {  // its standard error
    return vorn_testing::runCommand("(cd " + shellQuoted(dir.root().string()) + " && " +
                                    vorn_testing::programCommand(VORN_PACK_PATH) + " " + arguments +
                                    " </dev/null 2>&1 >/dev/null)")
        .output;
  };
  // The -v listing names a file of that name inside a tree.
  dir.write("tree/" + name, "x");
  const std::string listing = vorn_testing::runCommand("(cd " + shellQuoted(dir.root().string()) + " && " +
                                                       vorn_testing::programCommand(VORN_PACK_PATH) +
                                                       " -v listed.zip tree 2>/dev/null)")
                                  .output;
  const struct {
    const char* where;
    std::string message;
    std::string expected;  // the name as it should appear
  } cases[] = {
      {"the library, its archive", library, escaped + ".zip: cannot read "},
      {"the library, the writer's reason", library, escaped + "': No such file or directory"},
      {"the writer", writer, "cannot read '" + dir.path(escaped) + "'"},
      {"the tool, the library's reason", tool(shellQuoted(archive) + " " + shellQuoted(missing)),
       "vorn-pack: " + dir.path(escaped) + ".zip: cannot read '" + dir.path(escaped) + "'"},
      {"the tool's own message", tool("--files-from " + shellQuoted(missing) + " out.zip"),
       "vorn-pack: " + dir.path(escaped) + ": cannot open the item list"},
      {"the tool's usage error", tool("--set " + shellQuoted(name) + " out.zip x"),
       "vorn-pack: --set needs KEY=VALUE, not '" + escaped + "'"},
      {"the tool's -v listing", listing, "  tree/" + escaped + "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(c.message.find(c.expected), std::string::npos) << c.where << ": " << c.message;
    std::string text = c.message;  // its lines, without their ends
    for (char& byte : text)
      if (byte == '\n') byte = ' ';
    EXPECT_FALSE(holdsRawControl(text)) << c.where << ": " << c.message;
  }
#endif
}

}  // namespace
