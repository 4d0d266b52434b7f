#include "entry_data/deflated_source.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "container/libzip_source_state.h"
#include "entry_data/winzip_aes.h"
#include "failure.h"
#include "process_settings.h"

namespace dzip_writer {

namespace {

// What a pieced entry needs while libzip copies it.
struct PiecedCopy {
  WinZipAesEncryptor aes;  // with a password
  unsigned char header[kAesHeaderLength];
  unsigned char code[kAesCodeLength];
  std::uint32_t crc = 0;  // of the pieces so far
  bool complete = false;
};

// One per entry, so kept small: a call may add tens of thousands.
struct DeflatedSource : LibzipSourceState {
  DeflatePipeline* pipeline = nullptr;  // with the password and the progress
  std::size_t index = 0;

  // Where the copy stands: the header bytes of a pieced, encrypted entry,
  // then piece by piece, then its authentication code.
  std::uint32_t piece = 0;
  bool pieceTaken = false;   // the current piece is awaited and prepared
  std::uint64_t offset = 0;  // in the current part
  std::uint64_t copied = 0;  // bytes handed over
  std::unique_ptr<PiecedCopy> pieced;
};

zip_int64_t fail(DeflatedSource& source, const std::string& reason) {
  zip_error_set(&source.error, ZIP_ER_READ, 0);
  source.pipeline->progress().fail(reason);
  return -1;
}

zip_int64_t failedEntry(DeflatedSource& source) { return fail(source, source.pipeline->error(source.index)); }

std::string cryptoFailure(const DeflatedSource& source) {
  return "cannot encrypt " + inQuotes(source.pipeline->entry(source.index).source) +
         ": the system's cryptography failed";
}

zip_int64_t open(DeflatedSource& source) {
  source.piece = 0;
  source.offset = 0;
  source.pieceTaken = false;
  source.copied = 0;
  if (source.pipeline->whole(source.index))
    return source.pipeline->await(source.index, 0) != nullptr ? 0 : failedEntry(source);
  source.pieced.reset(new PiecedCopy);
  if (source.pipeline->password() != nullptr &&
      !source.pieced->aes.begin(*source.pipeline->password(), source.pieced->header))
    return fail(source, cryptoFailure(source));
  return 0;
}

// Copies up to `length` bytes of `part` from `offset`; the count copied.
std::size_t copyPart(DeflatedSource& source, void* data, std::uint64_t length, const unsigned char* part,
                     std::size_t size) {
  const std::uint64_t left = size - source.offset;
  const std::size_t count = static_cast<std::size_t>(length < left ? length : left);
  std::memcpy(data, part + source.offset, count);
  source.offset += count;
  source.copied += count;
  return count;
}

zip_int64_t readWhole(DeflatedSource& source, void* data, zip_uint64_t length) {
  const DeflatedData* whole = source.pipeline->await(source.index, 0);
  const std::size_t count = copyPart(source, data, length, whole->data.data(), whole->data.size());
  reportProgress(source.pipeline->progress());
  return static_cast<zip_int64_t>(count);
}

// A pieced entry: [header] piece 0, piece 1, ... [code].
zip_int64_t readPieces(DeflatedSource& source, void* data, zip_uint64_t length) {
  DeflatePipeline& pipeline = *source.pipeline;
  const std::size_t pieces = pipeline.pieces(source.index);
  PiecedCopy& copy = *source.pieced;
  const bool encrypted = source.pipeline->password() != nullptr;
  // The header goes before the first piece.
  if (encrypted && source.piece == 0 && !source.pieceTaken && source.offset < kAesHeaderLength)
    return static_cast<zip_int64_t>(copyPart(source, data, length, copy.header, kAesHeaderLength));
  if (source.piece == pieces) {
    if (!encrypted || source.offset == kAesCodeLength) {
      copy.complete = true;
      return 0;
    }
    return static_cast<zip_int64_t>(copyPart(source, data, length, copy.code, kAesCodeLength));
  }
  if (!source.pieceTaken) {
    DeflatedData* piece = pipeline.await(source.index, source.piece);
    if (piece == nullptr) return failedEntry(source);
    const std::uint64_t pieceInput = source.piece + 1 < pieces
                                         ? kPieceSize
                                         : pipeline.entry(source.index).size - source.piece * kPieceSize;
    copy.crc = source.piece == 0 ? piece->crc
                                 : static_cast<std::uint32_t>(
                                       crc32_combine(copy.crc, piece->crc, static_cast<z_off_t>(pieceInput)));
    if (encrypted && !copy.aes.encrypt(piece->data.data(), piece->data.size()))
      return fail(source, cryptoFailure(source));
    source.pieceTaken = true;
    source.offset = 0;
  }
  DeflatedData* piece = pipeline.await(source.index, source.piece);
  const std::size_t count = copyPart(source, data, length, piece->data.data(), piece->data.size());
  if (source.offset == piece->data.size()) {
    pipeline.release(source.index, source.piece);
    ++source.piece;
    source.pieceTaken = false;
    source.offset = 0;
    if (source.piece == pieces && encrypted && !copy.aes.finish(copy.code))
      return fail(source, cryptoFailure(source));
  }
  reportProgress(source.pipeline->progress());
  if (count == 0) return readPieces(source, data, length);  // an empty piece
  return static_cast<zip_int64_t>(count);
}

zip_int64_t stat(DeflatedSource& source, void* data, zip_uint64_t length) {
  zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
  if (stat == nullptr) return -1;
  DeflatePipeline& pipeline = *source.pipeline;
  const Entry& entry = pipeline.entry(source.index);
  zip_stat_init(stat);
  stat->size = entry.size;
  stat->comp_method = ZIP_CM_DEFLATE;
  stat->encryption_method = source.pipeline->password() != nullptr ? ZIP_EM_AES_256 : ZIP_EM_NONE;
  stat->mtime = entry.mtime;
  stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
  if (pipeline.whole(source.index)) {
    // libzip asks before it opens the source: the job must be done.
    const DeflatedData* whole = pipeline.await(source.index, 0);
    if (whole == nullptr) return failedEntry(source);
    stat->comp_size = whole->data.size();
    stat->crc = whole->crc;
    stat->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  } else if (source.pieced && source.pieced->complete) {
    // A pieced entry's size and CRC are known once it has been copied,
    // which is when libzip asks again.
    stat->comp_size = source.copied;
    stat->crc = source.pieced->crc;
    stat->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  }
  return 0;
}

zip_int64_t callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  DeflatedSource& source = *static_cast<DeflatedSource*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      return open(source);
    case ZIP_SOURCE_READ:
      return source.pipeline->whole(source.index) ? readWhole(source, data, length)
                                                  : readPieces(source, data, length);
    case ZIP_SOURCE_CLOSE:
      if (source.pipeline->whole(source.index)) source.pipeline->release(source.index, 0);
      return 0;
    case ZIP_SOURCE_STAT:
      return stat(source, data, length);
    case ZIP_SOURCE_FREE:
      delete &source;
      return 0;
    default:
      return answerReadSourceCommand(source, data, length, command);
  }
}

}  // namespace

zip_source_t* newDeflatedSource(zip_t* archive, DeflatePipeline& pipeline, std::size_t index) {
  DeflatedSource* source = new (std::nothrow) DeflatedSource;
  if (source != nullptr) {
    source->pipeline = &pipeline;
    source->index = index;
  }
  return newStateSource(archive, callback, source);
}

}  // namespace dzip_writer
