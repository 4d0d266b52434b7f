// The work the deflate pipeline hands out: a file read whole into memory
// and deflated there, or kept as it is when deflate does not make it
// smaller, then encrypted with a password; or one piece of a big file. On
// whichever thread runs it.
#ifndef DZIP_SRC_ENTRY_DATA_DEFLATE_JOB_H_
#define DZIP_SRC_ENTRY_DATA_DEFLATE_JOB_H_

#include <cstdint>
#include <string>

#include "entry_data/entry_input.h"
#include "entry_data/large_buffer.h"
#include "entry_data/read_progress.h"
#include "failure.h"
#include "items/entry.h"
#include "platform/crypto.h"

struct libdeflate_compressor;

namespace dzip_writer {

// Files up to kPieceSize bytes are deflated whole in memory; larger ones
// are cut into pieces of kPieceSize bytes, deflated apart and joined, so
// that memory never grows with file size and one big file keeps every
// worker busy. The cut follows the file's size alone, never the number of
// threads or the memory there is, so that a package's bytes are the same
// however it was made.
constexpr std::uint64_t kPieceSize = 1u << 20;
constexpr std::uint64_t kWholeDeflateLimit = kPieceSize;

// What one job makes.
struct DeflatedData {
  // The entry's data as stored (deflated, or the file's bytes when
  // `stored`; then encrypted with a password), or one piece of its deflate
  // stream.
  LargeBuffer data;
  std::uint32_t crc = 0;  // CRC-32 of the bytes read
  bool stored = false;    // a whole file kept as it is: deflate did not make it smaller, or was not asked
};

// Reads the file whole (a link: its target text) and deflates it with
// `compressor`, keeping it as it is when that does not make it smaller or
// when `compressor` is null. With `password` the result, deflated or kept,
// is the entry's WinZip AES-256 data, with a fresh salt. False with
// `failure` set. Counts a file's bytes read, and the file once done.
// Throws nothing, as it runs on worker threads too.
bool deflateWhole(const Entry& entry, libdeflate_compressor* compressor,
                  const vorn_platform::Pbkdf2HmacSha1* password, ReadProgress& progress, DeflatedData& out,
                  Failure& failure) noexcept;

// How the data of a file in pieces is made: deflated piece by piece, the
// pieces joined into one stream; the file's bytes as they are; or those
// bytes framed as deflate's stored blocks (a deflate stream a few bytes per
// 64 KiB longer than the file, for sizes that must not be stored as they
// are).
enum class PieceForm : unsigned char { kUndecided, kDeflated, kStored, kFramed };

// Reads `length` bytes at `offset` through `reader` into `in`, the
// caller's, kept from one piece to the next so that its pages are not
// faulted in again for each, and their CRC-32 into `out`. Counts nothing: a piece's bytes count
// when libzip takes them. False with `failure` set. Throws nothing.
bool readPiece(EntryPieceReader& reader, std::uint64_t offset, std::size_t length, bool last, LargeBuffer& in,
               DeflatedData& out, Failure& failure) noexcept;

// Makes the piece's data in `out` from `in` in `form`
// (not kUndecided): deflated with `compressor`, the last piece ending the
// stream and any other ending on a byte boundary so that the next may
// follow; kept as it is; or framed, the last piece's last block ending the
// stream. A stored piece takes `in` over; the others leave it for the next
// piece, and make their data in the memory `out` holds when it has room
// (keeping all of it). Unencrypted. False with `failure` set, naming
// `source`. Throws nothing.
bool makePiece(PieceForm form, LargeBuffer& in, bool last, libdeflate_compressor* compressor,
               const std::string& source, DeflatedData& out, Failure& failure) noexcept;

// Sets `failure` for the data of `source`, which the system's cryptography
// failed to encrypt. Returns false.
bool encryptionFailed(const std::string& source, Failure& failure);

// The size of `length` bytes framed as stored blocks. Every piece but the
// last has kPieceSize bytes, so a framed piece starts at its index times
// framedLength(kPieceSize).
std::uint64_t framedLength(std::uint64_t length);

// The most a job holds at once, for the pipeline's memory budget.
std::size_t wholePeak(const Entry& entry);
std::size_t piecePeak(std::size_t length);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_DEFLATE_JOB_H_
