// The writer's per-call settings, through dzip_call(): a call its hook
// cancels leaves the archive as it was and says so, settings of another
// size are refused, the process-wide hook is still told beside the call's
// own, and the reasons name the archive as the settings show it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/scratch_dir.h"

namespace {

using vorn_testing::readFile;

namespace fs = std::filesystem;

std::string text(std::size_t bytes) {
  std::string out;
  for (unsigned n = 1; out.size() < bytes; n = n * 1103515245u + 12345u)
    out += "word" + std::to_string(n % 97) + " ";
  out.resize(bytes);
  return out;
}

dzip_call_settings settingsWith(unsigned threads, dzip_call_progress_fn fn, void* context) {
  dzip_call_settings settings;
  std::memset(&settings, 0, sizeof settings);
  settings.size = sizeof settings;
  settings.threads = threads;
  settings.progress = fn;
  settings.progress_context = context;
  return settings;
}

int call(const std::string& archive, const std::string& items, const dzip_call_settings* settings,
         int level = 5) {
  ArchiveCommand record = vorn_testing::addItemsRecord();
  record.archiveName = archive.c_str();
  record.itemList = items.c_str();
  record.compressionLevel = level;
  return dzip_call(&record, settings);
}

// What a hook that cancels once the call is in the middle of its data saw.
struct Canceller {
  std::vector<dzip_call_progress> seen;
  bool cancelled = false, calledAfter = false;

  static int hook(const dzip_call_progress* progress, void* self) {
    Canceller& canceller = *static_cast<Canceller*>(self);
    canceller.calledAfter = canceller.calledAfter || canceller.cancelled;
    canceller.seen.push_back(*progress);
    canceller.cancelled = progress->bytes_done > 0 && progress->bytes_done < progress->bytes_total;
    return canceller.cancelled ? 1 : 0;
  }
};

TEST(DzipCallTest, ACallItsHookCancelsLeavesTheArchiveAsItWas) {
  vorn_testing::ScratchDir dir;
  dir.write("in/big.txt", text(32 << 20));
  const std::string archive = dir.path("out/a.zip");
  fs::create_directories(dir.root() / "out");
  ASSERT_EQ(call(archive, "\"" + dir.write("first.txt", "first") + "\"", nullptr), DZIP_OK)
      << dzip_last_error();
  const std::string before = readFile(archive);
  for (const unsigned threads : {0u, 4u}) {
    SCOPED_TRACE(threads);
    Canceller canceller;
    const dzip_call_settings settings = settingsWith(threads, &Canceller::hook, &canceller);
    EXPECT_EQ(call(archive, "\"" + dir.path("in") + "\"", &settings, 9), DZIP_E_CANCELLED);
    EXPECT_STREQ(dzip_last_error(), "the call was cancelled by its progress hook");
    EXPECT_TRUE(canceller.cancelled);
    EXPECT_FALSE(canceller.calledAfter);
    ASSERT_FALSE(canceller.seen.empty());
    EXPECT_EQ(canceller.seen.front().entries_total, 0u) << "told as the call starts, before the listing";
    EXPECT_EQ(canceller.seen.back().entries_total, 2u);  // in/, in/big.txt
    EXPECT_EQ(canceller.seen.back().bytes_total, std::uint64_t{32} << 20);
    EXPECT_TRUE(readFile(archive) == before);
    EXPECT_EQ(vorn_testing::namesIn(dir.root() / "out"), std::vector<std::string>{"a.zip"});
  }
}

TEST(DzipCallTest, SettingsOfAnotherSizeAreRefusedBeforeAnythingIsWritten) {
  vorn_testing::ScratchDir dir;
  const std::string item = "\"" + dir.write("a.txt", "a") + "\"";
  for (const std::uint32_t size : {0u, static_cast<std::uint32_t>(sizeof(dzip_call_settings)) + 4}) {
    dzip_call_settings settings = settingsWith(0, nullptr, nullptr);
    settings.size = size;
    EXPECT_EQ(call(dir.path("x.zip"), item, &settings), DZIP_E_BAD_RECORD) << size;
    EXPECT_NE(std::string(dzip_last_error()).find("call settings' size field is " + std::to_string(size)),
              std::string::npos)
        << dzip_last_error();
    EXPECT_FALSE(fs::exists(dir.path("x.zip")));
  }
}

// A tool's process-wide hook hears of every entry a call writes, the
// call's own hook of the call as a whole.
TEST(DzipCallTest, TheProcessWideHookIsToldBesideTheCallsOwn) {
  vorn_testing::ScratchDir dir;
  dir.write("in/a.txt", "a");
  dir.write("in/b.txt", text(3 << 20));
  std::vector<std::string> entries;
  dzip_set_progress(
      [](const dzip_progress* progress, void* names) {
        if (progress->entry_name != nullptr)
          static_cast<std::vector<std::string>*>(names)->push_back(progress->entry_name);
      },
      &entries);
  std::vector<dzip_call_progress> own;
  const dzip_call_settings settings = settingsWith(
      2,
      [](const dzip_call_progress* progress, void* seen) {
        static_cast<std::vector<dzip_call_progress>*>(seen)->push_back(*progress);
        return 0;
      },
      &own);
  const int result = call(dir.path("a.zip"), "\"" + dir.path("in") + "\"", &settings);
  dzip_set_progress(nullptr, nullptr);
  ASSERT_EQ(result, DZIP_OK) << dzip_last_error();
  EXPECT_EQ(entries, (std::vector<std::string>{"in/", "in/a.txt", "in/b.txt"}));
  ASSERT_FALSE(own.empty());
  for (std::size_t i = 1; i < own.size(); ++i) {
    EXPECT_GE(own[i].bytes_done, own[i - 1].bytes_done);
    EXPECT_GE(own[i].entries_done, own[i - 1].entries_done);
  }
}

// A caller writing a working file that is to take another name's place
// gives that name, and every reason names the archive so, escaped as any
// name; a caller built before the field gives the older size and is read
// no further. The thread's last code is the kind of the reason beside it.
TEST(DzipCallTest, ReasonsNameTheArchiveAsTheSettingsShowItAndTheLastCodeTellsTheKind) {
  vorn_testing::ScratchDir dir;
  const std::string item = "\"" + dir.write("a.txt", "a") + "\"";
  fs::create_directories(dir.root() / "folder.zip");
  const std::string folder = dir.path("folder.zip");
  const std::uint32_t olderSize = offsetof(dzip_call_settings, shown_name);
  const struct {
    const char* shownName;
    std::uint32_t size;
    std::string named;
  } cases[] = {
      {"out.zip", sizeof(dzip_call_settings), "out.zip"},
      {"out\x1b[2J.zip", sizeof(dzip_call_settings), "out\\x1b[2J.zip"},
      {nullptr, sizeof(dzip_call_settings), folder},
      {"", sizeof(dzip_call_settings), folder},
      {"out.zip", olderSize, folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    dzip_call_settings settings = settingsWith(0, nullptr, nullptr);
    settings.shown_name = c.shownName;
    settings.size = c.size;
    EXPECT_EQ(call(folder, item, &settings), DZIP_E_ARCHIVE_NAME);
    EXPECT_EQ(std::string(dzip_last_error()), "cannot write '" + c.named + "': it is a directory");
    EXPECT_EQ(dzip_last_error_code(), DZIP_E_ARCHIVE_NAME);
  }

  dzip_call_settings settings = settingsWith(0, nullptr, nullptr);
  settings.shown_name = "out.zip";
  const std::string twice = "\"" + dir.write("x/a.txt", "x") + "\" " + item;
  EXPECT_EQ(call(dir.path("new.zip"), twice, &settings), DZIP_E_NAME_CLASH);
  EXPECT_EQ(dzip_last_error_code(), DZIP_E_NAME_CLASH);
  settings.size = olderSize;
  EXPECT_EQ(call(dir.path("new.zip"), item, &settings), DZIP_OK) << dzip_last_error();
  EXPECT_EQ(dzip_last_error_code(), DZIP_OK);
  EXPECT_STREQ(dzip_last_error(), "");
}

}  // namespace
