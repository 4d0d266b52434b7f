// Where the deflate jobs get an entry's bytes: the one place that opens and
// reads an item's file. A file is opened once: read whole for a job that
// deflates it whole, or piece by piece, by several threads, for a big one.
// Both fail, naming the file, when it no longer has the size it was
// resolved with.
#ifndef DZIP_SRC_ENTRY_DATA_ENTRY_INPUT_H_
#define DZIP_SRC_ENTRY_DATA_ENTRY_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "entry_data/large_buffer.h"
#include "entry_data/read_progress.h"
#include "items/entry.h"

namespace dzip_writer {

// Reads exactly entry.size bytes into `data` (allocated here). False with
// `error` set ("cannot read 'path': reason", or out of memory).
bool readEntryWhole(const Entry& entry, LargeBuffer& data, ReadProgress& progress, std::string& error);

// A big entry's file, opened at the first read and closed with the object.
class EntryPieceReader {
 public:
  explicit EntryPieceReader(const Entry& entry) : entry_(entry) {}
  ~EntryPieceReader();
  EntryPieceReader(const EntryPieceReader&) = delete;
  EntryPieceReader& operator=(const EntryPieceReader&) = delete;

  const Entry& entry() const { return entry_; }

  // Reads exactly `length` bytes at `offset` into `data`; with `last`, also
  // checks that the file ends there. Safe to call from several threads.
  bool read(std::uint64_t offset, unsigned char* data, std::size_t length, bool last, ReadProgress& progress,
            std::string& error);

 private:
  const Entry& entry_;
  std::mutex lock_;
  std::FILE* file_ = nullptr;
  bool opened_ = false;
  std::string openError_;
  std::uint64_t position_ = 0;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_ENTRY_INPUT_H_
