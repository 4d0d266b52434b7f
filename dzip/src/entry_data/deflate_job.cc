/*
 * Turns input bytes into the data an entry stores, in two ways. deflateWhole() does it all in one
 * call: read, checksum, deflate or keep, then encrypt in the same buffer. A piece takes two calls,
 * readPiece() and then makePiece() on the same input buffer, so that the caller can settle the
 * form between them. The noexcept entry points wrap the functions that do the work and turn a
 * failed allocation into a failure. Nothing is shared between jobs here: the compressor and
 * buffers are the caller's, and a compressor must serve one job at a time.
 */
#include "entry_data/deflate_job.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "entry_data/continued_deflate.h"
#include "entry_data/stored_or_deflated.h"
#include "entry_data/winzip_aes.h"
#include "failure.h"

namespace dzip_writer {

namespace {

// libdeflate's bound for `size` bytes, for any compressor.
std::size_t deflateBound(std::size_t size) { return libdeflate_deflate_compress_bound(nullptr, size); }

// Deflates `in` into `out` (in the memory it holds, when that is enough)
// after `before` bytes of room, leaving `after` bytes of room behind it;
// returns the deflated size (0 when the memory could not be had).
std::size_t deflateInto(libdeflate_compressor* compressor, const LargeBuffer& in, LargeBuffer& out,
                        std::size_t before, std::size_t after) {
  // With the full bound as room, libdeflate cannot fail for lack of space, so callers may read a
  // result of 0 as a lack of memory.
  const std::size_t bound = deflateBound(in.size());
  if (!out.reuse(before + bound + after)) return 0;
  return libdeflate_deflate_compress(compressor, in.data(), in.size(), out.data() + before, bound);
}

// `out` must already hold the header's room, `deflated` bytes of data and the code's room, in that
// order. The calls follow that order too: the code written by finish() depends on all the data
// encrypted before it.
bool encryptInPlace(const vorn_platform::Pbkdf2HmacSha1& password, LargeBuffer& out, std::size_t deflated,
                    const std::string& source, Failure& failure) {
  WinZipAesEncryptor aes;
  if (!aes.begin(password, out.data()) || !aes.encrypt(out.data() + kAesHeaderLength, deflated) ||
      !aes.finish(out.data() + kAesHeaderLength + deflated)) {
    return encryptionFailed(source, failure);
  }
  return true;
}

bool outOfMemory(const char* doing, const std::string& source, Failure& failure) {
  return failure.set(DZIP_E_ITEM, std::string("out of memory ") + doing + " " + quoted(source), true);
}

// A link's data is its target text.
bool readLinkTarget(const Entry& entry, LargeBuffer& in, Failure& failure) {
  if (!in.allocate(entry.linkTarget().size())) return outOfMemory("reading", entry.source(), failure);
  // memcpy must not be given a null pointer, even for zero bytes, so an empty target skips it.
  if (!entry.linkTarget().empty())
    std::memcpy(in.data(), entry.linkTarget().data(), entry.linkTarget().size());
  return true;
}

bool wholeJob(const Entry& entry, libdeflate_compressor* compressor,
              const vorn_platform::Pbkdf2HmacSha1* password, ReadProgress& progress, DeflatedData& out,
              Failure& failure) {
  LargeBuffer in;
  if (!(entry.link() ? readLinkTarget(entry, in, failure) : readEntryWhole(entry, in, progress, failure)))
    return false;
  // Taken over the plain bytes, before they are deflated or encrypted.
  out.crc = libdeflate_crc32(0, in.data(), in.size());
  const std::size_t before = password != nullptr ? kAesHeaderLength : 0;
  const std::size_t after = password != nullptr ? kAesCodeLength : 0;
  std::size_t size = in.size();
  out.stored = compressor == nullptr;
  if (!out.stored) {
    const std::size_t deflated = deflateInto(compressor, in, out.data, before, after);
    if (deflated == 0) return outOfMemory("deflating", entry.source(), failure);
    out.stored = storedRatherThanDeflated(in.size(), deflated);
    if (!out.stored) size = deflated;
  }
  // Nothing has to stand around the data here, so the input buffer itself becomes the result,
  // without a copy.
  if (out.stored && password == nullptr) {
    out.data = std::move(in);
  } else {
    if (out.stored) {  // into the deflated data's room, which is never smaller, or fresh room
      if (out.data.size() < before + size + after && !out.data.allocate(before + size + after))
        return outOfMemory("encrypting", entry.source(), failure);
      if (size > 0) std::memcpy(out.data.data() + before, in.data(), size);
    }
    // Either the deflated data or a copy of the input is in `out` by now, so the input need not be
    // held during encryption.
    in.release();
    if (password != nullptr && !encryptInPlace(*password, out.data, size, entry.source(), failure))
      return false;
    // Gives up what the bound reserved beyond the real size: 1000 bytes deflated to 400 without a
    // password leave 400.
    out.data.shrink(before + size + after);
  }
  if (!entry.link()) ++progress.filesDone;
  return true;
}

bool readPieceJob(EntryPieceReader& reader, std::uint64_t offset, std::size_t length, bool last,
                  LargeBuffer& in, DeflatedData& out, Failure& failure) {
  if (!in.reuse(length)) return outOfMemory("reading", reader.entry().source(), failure);
  if (!reader.read(offset, in.data(), length, last, nullptr, failure)) return false;
  // Covers this piece alone, not the file up to here.
  out.crc = libdeflate_crc32(0, in.data(), in.size());
  return true;
}

constexpr std::size_t kStoredBlock = 0xFFFF;       // the most a stored block holds
constexpr std::size_t kStoredBlockHeader = 1 + 4;  // BFINAL and BTYPE 00 (a byte), LEN, NLEN

// Writes exactly framedLength(in.size()) bytes. A full piece of 1048576 bytes becomes 16 blocks of
// 65535 bytes and one of 16, with 17 headers: 1048661 bytes.
bool frame(const LargeBuffer& in, bool last, LargeBuffer& out) {
  if (!out.reuse(static_cast<std::size_t>(framedLength(in.size())))) return false;
  unsigned char* at = out.data();
  std::size_t done = 0;
  // The body runs once even for empty input, which gives a single block of length 0, as
  // framedLength() counts it.
  do {
    const std::size_t step = std::min(kStoredBlock, in.size() - done);
    // Only the last block of the last piece may be final, as a decoder stops there and would
    // ignore the pieces behind it.
    const bool final = last && done + step == in.size();
    at[0] = final ? 1 : 0;
    // LEN, low byte first, then NLEN, its complement: a step of 16 gives 10 00 EF FF in hex.
    at[1] = static_cast<unsigned char>(step);
    at[2] = static_cast<unsigned char>(step >> 8);
    at[3] = static_cast<unsigned char>(~step);
    at[4] = static_cast<unsigned char>(~step >> 8);
    if (step > 0) std::memcpy(at + kStoredBlockHeader, in.data() + done, step);
    at += kStoredBlockHeader + step;
    done += step;
  } while (done < in.size());
  return true;
}

// `form` must be settled: whatever is neither stored nor framed is deflated.
bool makePieceJob(PieceForm form, LargeBuffer& in, bool last, libdeflate_compressor* compressor,
                  const std::string& source, DeflatedData& out, Failure& failure) {
  if (form == PieceForm::kStored) {
    out.data = std::move(in);
    return true;
  }
  if (form == PieceForm::kFramed) return frame(in, last, out.data) || outOfMemory("framing", source, failure);
  std::size_t size = deflateInto(compressor, in, out.data, 0, kContinuationBytes);
  if (size == 0) return outOfMemory("deflating", source, failure);
  // The compressor ends each piece as a complete stream, so any piece but the last is changed to
  // let another follow, within the kContinuationBytes kept behind it. A size of 0 now means that
  // this failed, not that memory ran out.
  if (!last) size = makeContinuable(out.data.data(), size);
  if (size == 0) return failure.set(DZIP_E_ITEM, "cannot deflate " + quoted(source));
  // All its memory is kept: once libzip has copied the piece, the
  // pipeline hands the buffer to another piece's job.
  out.data.truncate(size);
  return true;
}

}  // namespace

// Input and output are held together while deflating, so both count, the output at its bound. The
// encryption's overhead is added with or without a password.
std::size_t wholePeak(const Entry& entry) {
  const auto size = static_cast<std::size_t>(entry.status.size);
  return size + deflateBound(size) + kAesOverhead;
}

std::size_t piecePeak(std::size_t length) { return length + deflateBound(length) + kContinuationBytes; }

bool deflateWhole(const Entry& entry, libdeflate_compressor* compressor,
                  const vorn_platform::Pbkdf2HmacSha1* password, ReadProgress& progress, DeflatedData& out,
                  Failure& failure) noexcept {
  try {
    return wholeJob(entry, compressor, password, progress, out, failure);
  } catch (const std::bad_alloc&) {  // even the reason's text could not be had
    // The empty text needs no allocation, so this cannot run out of memory again.
    return failure.set(DZIP_E_ITEM, std::string(), true);
  }
}

bool readPiece(EntryPieceReader& reader, std::uint64_t offset, std::size_t length, bool last, LargeBuffer& in,
               DeflatedData& out, Failure& failure) noexcept {
  try {
    return readPieceJob(reader, offset, length, last, in, out, failure);
  } catch (const std::bad_alloc&) {
    return failure.set(DZIP_E_ITEM, std::string(), true);
  }
}

bool makePiece(PieceForm form, LargeBuffer& in, bool last, libdeflate_compressor* compressor,
               const std::string& source, DeflatedData& out, Failure& failure) noexcept {
  try {
    return makePieceJob(form, in, last, compressor, source, out, failure);
  } catch (const std::bad_alloc&) {
    return failure.set(DZIP_E_ITEM, std::string(), true);
  }
}

bool encryptionFailed(const std::string& source, Failure& failure) {
  return failure.set(DZIP_E_ITEM, "cannot encrypt " + quoted(source) + ": the system's cryptography failed");
}

std::uint64_t framedLength(std::uint64_t length) {
  // Rounds up, with one block for no bytes: 65535 bytes take one block (65540 in all), 65536 take
  // two (65546), and 0 give 5.
  const std::uint64_t blocks = length == 0 ? 1 : (length + kStoredBlock - 1) / kStoredBlock;
  return length + blocks * kStoredBlockHeader;
}

}  // namespace dzip_writer
