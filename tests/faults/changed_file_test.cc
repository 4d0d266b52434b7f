// A big file rewritten at its size, with other bytes, while the writer's
// workers read it: just before a chosen piece is read, through the writer's
// piece hook. With workers the thread that writes the archive is held in
// the middle of the file's first piece until the rewritten piece has failed
// the file: it once awaited the piece it was copying again there, got null
// for the failed file and read through it. The call fails naming the file,
// whatever the thread count, and the archive that was there is left byte
// for byte, with nothing beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "entry_data/deflate_job.h"
#include "entry_data/piece_fault_hook.h"
#include "platform/file_status.h"
#include "support/add_items_record.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"

namespace {

namespace fs = std::filesystem;
using dzip_writer::kPieceSize;
using dzip_writer::PieceMoment;
using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;

// Five pieces, the last a short one.
constexpr std::size_t kFileSize = 4 * kPieceSize + 12345;
constexpr auto kLastPiece = static_cast<std::uint32_t>(kFileSize / kPieceSize);
// How long a hook waits for the writer to reach the moment it waits for
// before it gives up and says so; reached at once unless the writer is
// broken.
constexpr std::chrono::seconds kPatience{60};

// Text deflates to a fraction of itself, random bytes are stored; `seed`
// tells two contents of the same size apart.
std::string contentOf(bool text, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  out.reserve(kFileSize + 64);
  if (text) {
    while (out.size() < kFileSize)
      out += "entry " + std::to_string(random() % 100000) + " of the package data\n";
  } else {
    while (out.size() < kFileSize) out += static_cast<char>(random());
  }
  out.resize(kFileSize);
  return out;
}

std::int64_t changeStamp(const std::string& path) {
  vorn_platform::FileStatus status;
  EXPECT_TRUE(vorn_platform::statPath(path, vorn_platform::FollowLink::kYes, status)) << path;
  return status.changed;
}

// The file, its rewrite, and the moments the hooks line up.
struct Rewrite {
  std::string path;
  std::string replacement;
  std::int64_t listedStamp = 0;
  std::uint32_t piece = 0;  // rewritten just before this piece is read
  bool rewrite = true;      // false: only lined up, the file left as it is
  bool lineUp = false;      // hold the writing thread inside piece 0 until `piece` has settled

  std::mutex lock;
  std::condition_variable moved;
  bool inFirstPiece = false;  // the writing thread is copying piece 0
  bool settled = false;       // what came of `piece` is there for the writing thread
  bool rewritten = false;
  bool gaveUp = false;  // a hook waited in vain
};

// Rewrites the file in place, as an editor saving at the same size does,
// until its change stamp has moved past the one it was listed with (which a
// write within the same step of the system's coarse clock leaves as it is).
void rewriteInPlace(Rewrite& change) {
  do {
    std::FILE* file = std::fopen(change.path.c_str(), "r+b");
    ASSERT_NE(file, nullptr) << change.path;
    EXPECT_EQ(std::fwrite(change.replacement.data(), 1, change.replacement.size(), file),
              change.replacement.size());
    std::fclose(file);
  } while (changeStamp(change.path) == change.listedStamp);
  change.rewritten = true;
}

void atPiece(const std::string& source, std::uint32_t piece, PieceMoment moment, void* context) {
  auto& change = *static_cast<Rewrite*>(context);
  if (source != change.path || piece != change.piece) return;
  std::unique_lock<std::mutex> guard(change.lock);
  if (moment == PieceMoment::kSettled) {
    change.settled = true;
    change.moved.notify_all();
    return;
  }
  if (change.lineUp && !change.moved.wait_for(guard, kPatience, [&] { return change.inFirstPiece; }))
    change.gaveUp = true;
  if (change.rewrite) rewriteInPlace(change);
}

// Called on the writing thread as it copies data: the first time with bytes
// done, it is inside the first piece, the only file's.
void whileWriting(const dzip_progress* progress, void* context) {
  auto& change = *static_cast<Rewrite*>(context);
  if (!change.lineUp || progress->entry_name != nullptr || progress->bytes_done == 0) return;
  std::unique_lock<std::mutex> guard(change.lock);
  if (change.inFirstPiece) return;
  change.inFirstPiece = true;
  change.moved.notify_all();
  if (!change.moved.wait_for(guard, kPatience, [&] { return change.settled; })) change.gaveUp = true;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

struct Form {
  const char* what;
  bool text;
  const char* password;  // null: none
};

// Deflated in pieces, the same encrypted (each piece once the ones before
// it are made), and stored and encrypted (each piece by its own job). A
// file stored without a password is read by libzip's side of the write,
// with no pieces (faults_test's FileRewrittenInPlaceWhilePackedFailsNamingIt).
const Form kForms[] = {{"deflated", true, nullptr},
                       {"deflated and encrypted", true, "pw"},
                       {"stored and encrypted", false, "pw"}};

class ChangedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.root() / "out");
    const std::string old = dir_.write("old.txt", "the archive as it was\n");
    ASSERT_EQ(add(old, nullptr, 0), DZIP_OK) << dzip_last_error();
    before_ = readFile(archive_);
  }
  void TearDown() override {
    dzip_writer::setPieceFaultHook(nullptr, nullptr);
    dzip_set_progress(nullptr, nullptr);
    dzip_set_threads(0);
  }

  // Adds `item` to the archive.
  int add(const std::string& item, const char* password, unsigned threads) {
    ArchiveCommand record = vorn_testing::addItemsRecord();
    const std::string items = "\"" + item + "\"";
    record.archiveName = archive_.c_str();
    record.itemList = items.c_str();
    if (password != nullptr) {
      record.encrypt = 1;
      record.password = password;
    }
    dzip_set_threads(threads);
    return dzip(&record);
  }

  // Writes the file afresh and adds it with the hooks set for `change`.
  int addWhileChanging(Rewrite& change, const Form& form, unsigned threads) {
    change.path = dir_.write("big.bin", contentOf(form.text, 1));
    change.replacement = contentOf(form.text, 2);
    change.listedStamp = changeStamp(change.path);
    dzip_writer::setPieceFaultHook(atPiece, &change);
    dzip_set_progress(whileWriting, &change);
    const int result = add(change.path, form.password, threads);
    dzip_writer::setPieceFaultHook(nullptr, nullptr);
    dzip_set_progress(nullptr, nullptr);
    return result;
  }

  vorn_testing::ScratchDir dir_;
  const std::string archive_ = dir_.path("out/package.zip");
  std::string before_;
};

TEST_F(ChangedFileTest, FileRewrittenWhileItsPiecesAreReadFailsTheCallAndLeavesTheArchive) {
  for (const Form& form : kForms) {
    for (const unsigned threads : {0u, 2u, 8u}) {
      for (const std::uint32_t piece : {0u, 1u, kLastPiece}) {
        const std::string what = std::string(form.what) + ", " + std::to_string(threads) +
                                 " threads, rewritten before piece " + std::to_string(piece);
        Rewrite change;
        change.piece = piece;
        // Piece 0 is read before the writing thread can be inside it.
        change.lineUp = threads > 0 && piece > 0;
        EXPECT_EQ(addWhileChanging(change, form, threads), DZIP_E_ITEM) << what;
        EXPECT_EQ(std::string(dzip_last_error()),
                  "cannot read '" + change.path + "': the file was changed while it was being packed")
            << what;
        EXPECT_TRUE(change.rewritten) << what;
        EXPECT_FALSE(change.gaveUp) << what;
        EXPECT_TRUE(readFile(archive_) == before_) << what << ": the archive changed";
        EXPECT_EQ(namesIn(dir_.root() / "out"), std::vector<std::string>{"package.zip"}) << what;
      }
    }
  }
}

// The same line-up with the file left alone gives the whole file: the hold
// on the writing thread is not what fails the call above.
TEST_F(ChangedFileTest, FileLeftAloneWhileLinedUpIsPackedWhole) {
  for (const Form& form : kForms) {
    Rewrite change;
    change.piece = 1;
    change.rewrite = false;
    change.lineUp = true;
    ASSERT_EQ(addWhileChanging(change, form, 2), DZIP_OK) << form.what << ": " << dzip_last_error();
    EXPECT_TRUE(change.settled) << form.what;
    EXPECT_FALSE(change.gaveUp) << form.what;
    const std::string password = form.password != nullptr ? form.password : "";
    EXPECT_EQ(vorn_testing::testWith7z(archive_, password).status, 0) << form.what;
    const std::string option = password.empty() ? "" : " --passphrase " + shellQuoted(password);
    const auto extracted =
        runCommand(vorn_testing::bsdtarProgram() + " -xOf " + shellQuoted(archive_) + option + " big.bin");
    EXPECT_TRUE(extracted.output == contentOf(form.text, 1)) << form.what;
    // The next form is added beside the old entry again.
    dir_.write("out/package.zip", before_);
  }
}

}  // namespace
