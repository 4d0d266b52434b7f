// A file whose data the writer deflates in pieces to a length the test
// chooses, with bytes deflate cannot make smaller, which a sparse file
// cannot give: its first 256 KiB are zeros, which the writer's first sample
// of it sees, so that it deflates the file rather than store it; the rest
// is one random piece of 1 MiB (the writer's piece size) again and again,
// ended by the start of it. Each piece is deflated alone, with no history,
// so deflate gains nothing on any, and the file's deflated length is that
// of its first piece, its middle ones and its last: how much of the random
// piece ends it, and how many come before, is found on small files of the
// same pieces, packed by the writer itself.
#ifndef VORN_TESTS_SUPPORT_DEFLATING_FILE_H_
#define VORN_TESTS_SUPPORT_DEFLATING_FILE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "dzip/dzip.h"
#include "support/add_items_record.h"
#include "support/python_zipfile.h"
#include "support/scratch_dir.h"

namespace vorn_testing {

class DeflatingFile {
 public:
  static constexpr std::uint64_t kPiece = 1 << 20;

  // `middle` random pieces between the first and the last, which holds
  // `last` bytes (1 to kPiece).
  explicit DeflatingFile(std::uint64_t middle = 0, std::size_t last = kPiece) : middle_(middle), last_(last) {
    std::mt19937_64 random(17);
    random_.resize(kPiece);
    for (std::size_t at = 0; at < random_.size(); at += 8) {
      const std::uint64_t value = random();
      std::memcpy(&random_[at], &value, 8);
    }
  }

  std::uint64_t size() const { return (middle_ + 1) * kPiece + last_; }

  bool write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string first = random_;
    std::fill(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(zeros_), '\0');
    out.write(first.data(), static_cast<std::streamsize>(first.size()));
    for (std::uint64_t piece = 0; piece < middle_ && out; ++piece)
      out.write(random_.data(), static_cast<std::streamsize>(random_.size()));
    out.write(random_.data(), static_cast<std::streamsize>(last_));
    return static_cast<bool>(out);
  }

  // Makes this the file whose data the writer deflates at `level` to
  // exactly `length` bytes, packing small files in `dir`; false when there
  // is none (too short, or every try fell between two lengths that a byte
  // more or less of random data makes).
  bool findLength(const ScratchDir& dir, std::uint64_t length, int level) {
    // Each try has a few zeros more in the first piece, which shifts the
    // lengths the last piece gives by as many bytes.
    for (std::size_t extraZeros = 0; extraZeros < 16; ++extraZeros) {
      zeros_ = kSample + extraZeros;
      const std::uint64_t shortest = deflatedLength(dir, 0, 1, level);
      const std::uint64_t middlePiece =
          deflatedLength(dir, 1, kPiece / 2, level) - deflatedLength(dir, 0, kPiece / 2, level);
      if (shortest == 0 || middlePiece == 0 || length < shortest) return false;
      const std::uint64_t middle = (length - shortest) / middlePiece;
      const std::uint64_t twoPieces =
          length - middle * middlePiece;  // what the first and the last are to make
      // The shortest last piece that makes at least that much.
      std::size_t low = 1, high = kPiece;
      if (deflatedLength(dir, 0, high, level) < twoPieces) continue;
      while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (deflatedLength(dir, 0, mid, level) < twoPieces)
          low = mid + 1;
        else
          high = mid;
      }
      if (deflatedLength(dir, 0, low, level) != twoPieces) continue;
      middle_ = middle;
      last_ = low;
      return true;
    }
    return false;
  }

 private:
  static constexpr std::size_t kSample = 256 << 10;  // what the writer samples at the file's start

  // The compressed size of the entry the writer makes at `level` of the file
  // with these pieces; 0 when it could not be packed.
  std::uint64_t deflatedLength(const ScratchDir& dir, std::uint64_t middle, std::size_t last,
                               int level) const {
    DeflatingFile small(*this);
    small.middle_ = middle;
    small.last_ = last;
    const std::string file = dir.path("deflating-file-sample.bin"),
                      archive = dir.path("deflating-file-sample.zip");
    std::remove(archive.c_str());
    if (!small.write(file)) return 0;
    const std::string items = "\"" + file + "\"";
    ArchiveCommand command = addItemsRecord(archive, items, level, nullptr);
    if (dzip(&command) != 0) return 0;
    const ZipLayout layout = layoutWithZipfile(archive);
    std::remove(archive.c_str());
    std::remove(file.c_str());
    return layout.entries.size() == 1 ? layout.entries[0].compressedSize : 0;
  }

  std::string random_;  // the random piece
  std::size_t zeros_ = kSample;
  std::uint64_t middle_;
  std::size_t last_;
};

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_DEFLATING_FILE_H_
