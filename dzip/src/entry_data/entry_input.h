// Where the deflate jobs get an entry's bytes. A file is opened once, as
// every listed file is (openEntryFile(): no link followed, no FIFO waited
// on, still the file that was listed): read whole for a job that deflates
// it whole, or piece by piece, by several threads, for a big one. Both
// fail, naming the file, when it cannot be opened or no longer has the size
// it was resolved with.
#ifndef DZIP_SRC_ENTRY_DATA_ENTRY_INPUT_H_
#define DZIP_SRC_ENTRY_DATA_ENTRY_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "entry_data/large_buffer.h"
#include "entry_data/read_progress.h"
#include "failure.h"
#include "items/entry.h"

namespace dzip_writer {

// Reads exactly entry.size bytes into `data` (allocated here), counting
// them in `progress`. False with `failure` set.
bool readEntryWhole(const Entry& entry, LargeBuffer& data, ReadProgress& progress, Failure& failure);

// A big entry's file, opened at the first read and closed with the object.
class EntryPieceReader {
 public:
  explicit EntryPieceReader(const Entry& entry) : entry_(entry) {}
  ~EntryPieceReader();
  EntryPieceReader(const EntryPieceReader&) = delete;
  EntryPieceReader& operator=(const EntryPieceReader&) = delete;

  const Entry& entry() const { return entry_; }

  // Reads exactly `length` bytes at `offset` into `data`; with `last`, also
  // checks that the file ends there. Counts the bytes in `progress` unless
  // it is null. Safe to call from several threads.
  bool read(std::uint64_t offset, unsigned char* data, std::size_t length, bool last, ReadProgress* progress,
            Failure& failure);

 private:
  const Entry& entry_;
  std::mutex lock_;
  std::FILE* file_ = nullptr;
  bool opened_ = false;
  Failure openFailure_;
  std::uint64_t position_ = 0;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_ENTRY_INPUT_H_
