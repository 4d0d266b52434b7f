#include "entry_data/deflated_source.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

#include "entry_data/entry_reports.h"
#include "entry_data/file_source.h"
#include "entry_data/winzip_aes.h"
#include "failure.h"
#include "libzip_source_state.h"

namespace dzip_writer {

namespace {

// What a pieced entry needs while libzip copies it.
struct PiecedCopy {
  std::uint32_t crc = 0;  // of the pieces so far
  bool complete = false;
};

// One per entry, so kept small: a call may add tens of thousands.
struct DeflatedSource : LibzipSourceState {
  zip_t* archive = nullptr;
  zip_uint64_t entryIndex = 0;
  DeflatePipeline* pipeline = nullptr;  // with the password and the progress
  std::size_t index = 0;

  // Decided when libzip first asks for the entry's stat, right before it
  // writes the entry: whether it is stored, and a whole file's sizes.
  bool decided = false;
  bool stored = false;
  zip_source_t* file = nullptr;  // a stored entry in pieces without a password: its file, read here
  std::uint64_t wholeSize = 0;   // of a whole file's data, kept once it is freed
  std::uint32_t wholeCrc = 0;

  // Where the copy stands: the header bytes of a pieced, encrypted entry,
  // then piece by piece, then its authentication code.
  std::uint32_t piece = 0;
  bool pieceTaken = false;   // the current piece is awaited and prepared
  std::uint64_t offset = 0;  // in the current part
  std::uint64_t copied = 0;  // bytes handed over
  bool complete = false;     // every byte handed over
  std::unique_ptr<PiecedCopy> pieced;
};

const Entry& entryOf(const DeflatedSource& source) { return source.pipeline->entry(source.index); }
ReadProgress& progressOf(const DeflatedSource& source) { return source.pipeline->progress(); }
bool encrypted(const DeflatedSource& source) { return source.pipeline->password() != nullptr; }

zip_int64_t fail(DeflatedSource& source, const Failure& failure) {
  zip_error_set(&source.error, failure.lackOfResources ? ZIP_ER_MEMORY : ZIP_ER_READ, 0);
  if (!failure.reason.empty()) {
    progressOf(source).fail(failure);
  } else {
    Failure named;
    named.set(DZIP_E_ITEM, "out of memory reading " + inQuotes(entryOf(source).source),
              failure.lackOfResources);
    progressOf(source).fail(named);
  }
  return -1;
}

zip_int64_t failedEntry(DeflatedSource& source) {
  return fail(source, source.pipeline->failure(source.index));
}

// The inner file source's failure, as this source's.
zip_int64_t fileFailure(DeflatedSource& source) {
  zip_error_t* error = zip_source_error(source.file);
  zip_error_set(&source.error, zip_error_code_zip(error), zip_error_code_system(error));
  return -1;
}

// Whether the entry is stored, known once its first job is done: a whole
// file's own, a big file's first piece's. A stored entry's method is set
// now, which libzip reads right after asking for the stat (had it read it
// before, it would deflate the data itself: a valid entry, only not stored);
// an encrypted one's is not: its stat says "stored" only once libzip has
// copied it (see stat()).
bool decide(DeflatedSource& source) {
  if (source.decided) return true;
  DeflatePipeline& pipeline = *source.pipeline;
  const DeflatedData* first = pipeline.await(source.index, 0);
  if (first == nullptr) {
    failedEntry(source);
    return false;
  }
  if (pipeline.whole(source.index)) {
    source.stored = first->stored;
    source.wholeSize = first->data.size();
    source.wholeCrc = first->crc;
  } else if (pipeline.piecesStored(source.index)) {
    source.stored = true;
    if (!encrypted(source)) {
      // Read here, as any file too big to deflate whole is, once the
      // pieces (which made nothing) are given back.
      pipeline.discard(source.index);
      source.file = newFileSource(source.archive, entryOf(source), progressOf(source));
      if (source.file == nullptr) {
        zip_error_set(&source.error, ZIP_ER_MEMORY, 0);
        return false;
      }
    }
  }
  if (source.stored) {
    if (!encrypted(source) &&
        zip_set_file_compression(source.archive, source.entryIndex, ZIP_CM_STORE, 0) != 0) {
      zip_error_set(&source.error, ZIP_ER_INTERNAL, 0);
      return false;
    }
    if (progressOf(source).reports != nullptr)
      progressOf(source).reports->setMethod(entryOf(source), ZIP_CM_STORE);
  }
  source.decided = true;
  return true;
}

zip_int64_t open(DeflatedSource& source) {
  if (!decide(source)) return -1;
  source.piece = 0;
  source.offset = 0;
  source.pieceTaken = false;
  source.copied = 0;
  source.complete = false;
  if (source.file != nullptr) {  // its source reports the entry itself
    if (zip_source_open(source.file) < 0) return fileFailure(source);
    return 0;
  }
  ReadProgress& progress = progressOf(source);
  if (progress.reports != nullptr && !entryOf(source).link()) progress.reports->dataOpened(entryOf(source));
  if (source.pipeline->whole(source.index)) return 0;
  source.pieced.reset(new PiecedCopy);
  return 0;
}

// Copies up to `length` bytes of `part` from `offset`; the count copied.
std::size_t copyPart(DeflatedSource& source, void* data, std::uint64_t length, const unsigned char* part,
                     std::size_t size) {
  const std::uint64_t left = size - source.offset;
  const std::size_t count = static_cast<std::size_t>(length < left ? length : left);
  if (count > 0) std::memcpy(data, part + source.offset, count);
  source.offset += count;
  source.copied += count;
  return count;
}

zip_int64_t readWhole(DeflatedSource& source, void* data, zip_uint64_t length) {
  const DeflatedData* whole = source.pipeline->await(source.index, 0);
  if (whole == nullptr) return failedEntry(source);
  const std::size_t count = copyPart(source, data, length, whole->data.data(), whole->data.size());
  if (count == 0) source.complete = true;
  progressOf(source).report();
  return static_cast<zip_int64_t>(count);
}

// A pieced entry: [header] piece 0, piece 1, ... [code]. Its bytes count as
// each piece is taken.
zip_int64_t readPieces(DeflatedSource& source, void* data, zip_uint64_t length) {
  DeflatePipeline& pipeline = *source.pipeline;
  const std::size_t pieces = pipeline.pieces(source.index);
  PiecedCopy& copy = *source.pieced;
  ReadProgress& progress = progressOf(source);
  // The header goes before the first piece.
  if (encrypted(source) && source.piece == 0 && !source.pieceTaken && source.offset < kAesHeaderLength)
    return static_cast<zip_int64_t>(
        copyPart(source, data, length, pipeline.aesHeader(source.index), kAesHeaderLength));
  if (source.piece == pieces) {
    if (!encrypted(source) || source.offset == kAesCodeLength) {
      copy.complete = true;
      source.complete = true;
      return 0;
    }
    return static_cast<zip_int64_t>(
        copyPart(source, data, length, pipeline.aesCode(source.index), kAesCodeLength));
  }
  if (!source.pieceTaken) {
    DeflatedData* piece = pipeline.await(source.index, source.piece);
    if (piece == nullptr) return failedEntry(source);
    const std::uint64_t pieceInput =
        source.piece + 1 < pieces ? kPieceSize : entryOf(source).status.size - source.piece * kPieceSize;
    copy.crc = source.piece == 0 ? piece->crc
                                 : static_cast<std::uint32_t>(
                                       crc32_combine(copy.crc, piece->crc, static_cast<z_off_t>(pieceInput)));
    progress.bytesDone += pieceInput;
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
    if (source.piece == pieces) ++progress.filesDone;
  }
  progress.report();
  if (count == 0) return readPieces(source, data, length);  // an empty piece
  return static_cast<zip_int64_t>(count);
}

zip_int64_t read(DeflatedSource& source, void* data, zip_uint64_t length) {
  if (source.file != nullptr) {
    const zip_int64_t count = zip_source_read(source.file, data, length);
    if (count == 0) source.complete = true;
    return count < 0 ? fileFailure(source) : count;
  }
  return source.pipeline->whole(source.index) ? readWhole(source, data, length)
                                              : readPieces(source, data, length);
}

zip_int64_t close(DeflatedSource& source) {
  if (source.file != nullptr) return zip_source_close(source.file) < 0 ? fileFailure(source) : 0;
  ReadProgress& progress = progressOf(source);
  if (source.complete && progress.reports != nullptr && !entryOf(source).link())
    progress.reports->dataWritten(entryOf(source));
  if (source.pipeline->whole(source.index)) source.pipeline->release(source.index, 0);
  return 0;
}

zip_int64_t stat(DeflatedSource& source, void* data, zip_uint64_t length) {
  zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
  if (stat == nullptr) return -1;
  // libzip asks before it writes the entry: its first job must be done.
  if (!decide(source)) return -1;
  const Entry& entry = entryOf(source);
  const bool whole = source.pipeline->whole(source.index);
  zip_stat_init(stat);
  stat->size = entry.status.size;
  stat->mtime = entry.status.modified;
  stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
  if (encrypted(source)) {
    // Every byte comes encrypted, and no CRC is stored (AE-2: the field is
    // 0 and the authentication code checks the data). Stored data is said
    // to be deflated until libzip has copied it: were it "stored" when
    // libzip first asks, libzip would read it through its CRC check, which
    // takes the ciphertext for the entry's bytes; the method written in the
    // entry's headers is that of the last answer.
    stat->comp_method = source.stored && source.complete ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    stat->encryption_method = ZIP_EM_AES_256;
    stat->crc = 0;
    stat->valid |= ZIP_STAT_CRC;
    if (whole) {
      stat->comp_size = source.wholeSize;
      stat->valid |= ZIP_STAT_COMP_SIZE;
    } else if (source.pieced && source.pieced->complete) {
      stat->comp_size = source.copied;
      stat->valid |= ZIP_STAT_COMP_SIZE;
    } else if (source.pipeline->form(source.index) != PieceForm::kDeflated) {
      // Stored or framed pieces: their size is known before they are made.
      stat->comp_size = source.pipeline->piecesDataSize(source.index) + kAesOverhead;
      stat->valid |= ZIP_STAT_COMP_SIZE;
    }
    return 0;
  }
  // Stored data is handed over as it is, and libzip takes its CRC.
  stat->comp_method = source.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  stat->encryption_method = ZIP_EM_NONE;
  if (whole) {
    stat->comp_size = source.wholeSize;
    stat->crc = source.wholeCrc;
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

zip_int64_t answer(DeflatedSource& source, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN:
      return open(source);
    case ZIP_SOURCE_READ:
      return read(source, data, length);
    case ZIP_SOURCE_CLOSE:
      return close(source);
    case ZIP_SOURCE_STAT:
      return stat(source, data, length);
    case ZIP_SOURCE_FREE:
      if (source.file != nullptr) zip_source_free(source.file);
      delete &source;
      return 0;
    default:
      return answerReadSourceCommand(source, data, length, command);
  }
}

}  // namespace

zip_source_t* newDeflatedSource(zip_t* archive, zip_uint64_t entryIndex, DeflatePipeline& pipeline,
                                std::size_t index) {
  DeflatedSource* source = new (std::nothrow) DeflatedSource;
  if (source != nullptr) {
    source->archive = archive;
    source->entryIndex = entryIndex;
    source->pipeline = &pipeline;
    source->index = index;
  }
  return newStateSource(archive, guardedCallback<DeflatedSource, answer>, source);
}

}  // namespace dzip_writer
