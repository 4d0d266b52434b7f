#include "entry_data/deflated_source.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <unordered_map>

#include "entry_data/continued_deflate.h"
#include "entry_data/entry_end.h"
#include "entry_data/entry_reports.h"
#include "entry_data/file_source.h"
#include "entry_data/winzip_aes.h"
#include "failure.h"
#include "libzip_source_state.h"

namespace dzip_writer {

namespace {

// What a pieced entry needs while libzip copies it, and after.
struct PiecedCopy {
  zip_source_t* file = nullptr;  // stored without a password: its file, read here
  std::uint32_t crc = 0;         // of the pieces so far
  // Where the copy stands: the header bytes of an encrypted entry, then
  // piece by piece, then its authentication code.
  std::uint32_t piece = 0;
  // The current piece once awaited, held until it is released: awaited
  // again, it would come back null once a later piece's job has failed the
  // entry, which may happen while this one is being copied.
  const DeflatedData* taken = nullptr;
  std::uint64_t offset = 0;  // in the current part
  std::uint64_t copied = 0;  // bytes handed over
  bool complete = false;     // every byte handed over
  // Deflated: where the data begins in the archive, and the empty block
  // that goes before the last piece where the data would otherwise end at
  // 0xFFFFFFFF or be that long (blockLength 0 where none does).
  std::uint64_t dataStart = 0;
  unsigned char block[kEmptyBlockLength] = {};
  std::size_t blockLength = 0;
  std::size_t blockOffset = 0;
};

}  // namespace

// One per entry, alive from zip_file_add() to the archive's end, so it
// holds only which entry it is. libzip copies one entry at a time, in
// order, from the first stat to the last stat after its close, so what a
// copy needs is kept once, for the entry being copied (Copy); a big file's
// copy state is kept apart, and the error is the archive's one slot, as
// libzip asks for a source's error right after the command that failed.
struct DeflatedSources::Source {
  Shared* shared = nullptr;
  std::uint32_t index = 0;       // in the pipeline
  std::uint32_t entryIndex = 0;  // in the archive
};

namespace {

// The entry being copied. Decided when libzip first asks for its stat,
// right before it writes the entry: whether it is stored, and a whole
// file's sizes, kept once its data is freed.
struct Copy {
  std::uint32_t index = UINT32_MAX;  // in the pipeline; none yet
  std::uint32_t wholeSize = 0;
  std::uint32_t wholeCrc = 0;
  std::uint32_t offset = 0;  // of a whole file: bytes handed over
  bool decided = false;
  bool stored = false;
  bool complete = false;  // every byte handed over
  bool placed = false;    // the first stat, before the local header, is answered
};

}  // namespace

struct DeflatedSources::Shared {
  Shared() { zip_error_init(&error); }
  ~Shared() { zip_error_fini(&error); }
  zip_t* archive = nullptr;
  zip_source_t* output = nullptr;
  DeflatePipeline* pipeline = nullptr;
  zip_error_t error;
  Copy copy;
  std::deque<Source> sources;                                             // no allocation of its own for each
  std::unordered_map<std::uint32_t, std::unique_ptr<PiecedCopy>> pieced;  // by pipeline index
};

namespace {

using DeflatedSource = DeflatedSources::Source;

DeflatePipeline& pipelineOf(const DeflatedSource& source) { return *source.shared->pipeline; }
const Entry& entryOf(const DeflatedSource& source) { return pipelineOf(source).entry(source.index); }
ReadProgress& progressOf(const DeflatedSource& source) { return pipelineOf(source).progress(); }
bool encrypted(const DeflatedSource& source) { return pipelineOf(source).password() != nullptr; }
bool whole(const DeflatedSource& source) { return pipelineOf(source).whole(source.index); }
Copy& copyOf(const DeflatedSource& source) { return source.shared->copy; }
zip_error_t* errorOf(DeflatedSource& source) { return &source.shared->error; }
PiecedCopy& piecedOf(const DeflatedSource& source) { return *source.shared->pieced.at(source.index); }
zip_source_t* fileOf(const DeflatedSource& source) { return whole(source) ? nullptr : piecedOf(source).file; }
EntryPlace placeOf(const DeflatedSource& source) {
  return EntryPlace{source.shared->archive, source.shared->output, source.entryIndex, encrypted(source)};
}

// The length of the entry's data where it is known before libzip writes
// the local header: all but a deflated file in pieces. REQUIRES: decide().
bool lengthKnownBeforeHeader(const DeflatedSource& source, std::uint64_t& length) {
  if (whole(source)) {
    length = copyOf(source).wholeSize;
  } else if (fileOf(source) != nullptr) {
    length = entryOf(source).status.size;
  } else if (encrypted(source) && pipelineOf(source).form(source.index) != PieceForm::kDeflated) {
    length = pipelineOf(source).piecesDataSize(source.index) + kAesOverhead;
  } else {
    return false;
  }
  return true;
}

zip_int64_t fail(DeflatedSource& source, const Failure& failure) {
  zip_error_set(errorOf(source), failure.lackOfResources ? ZIP_ER_MEMORY : ZIP_ER_READ, 0);
  if (!failure.reason.empty()) {
    progressOf(source).fail(failure);
  } else {
    Failure named;
    named.set(DZIP_E_ITEM, "out of memory reading " + quoted(entryOf(source).source()),
              failure.lackOfResources);
    progressOf(source).fail(named);
  }
  return -1;
}

zip_int64_t failedEntry(DeflatedSource& source) {
  return fail(source, pipelineOf(source).failure(source.index));
}

// The inner file source's failure, as this source's.
zip_int64_t fileFailure(DeflatedSource& source) {
  zip_error_t* error = zip_source_error(fileOf(source));
  zip_error_set(errorOf(source), zip_error_code_zip(error), zip_error_code_system(error));
  return -1;
}

// Whether the entry is stored, known once its first job is done: a whole
// file's own, a big file's first piece's. A stored entry's method is set
// now, which libzip reads right after asking for the stat (had it read it
// before, it would deflate the data itself: a valid entry, only not stored);
// an encrypted one's is not: its stat says "stored" only once libzip has
// copied it (see stat()).
bool decide(DeflatedSource& source) {
  if (copyOf(source).decided) return true;
  DeflatePipeline& pipeline = pipelineOf(source);
  const DeflatedData* first = pipeline.await(source.index, 0);
  if (first == nullptr) {
    failedEntry(source);
    return false;
  }
  if (whole(source)) {
    copyOf(source).stored = first->stored;
    copyOf(source).wholeSize = static_cast<std::uint32_t>(first->data.size());
    copyOf(source).wholeCrc = first->crc;
  } else if (pipeline.piecesStored(source.index)) {
    copyOf(source).stored = true;
    if (!encrypted(source)) {
      // Read here, as any file too big to deflate whole is, once the
      // pieces (which made nothing) are given back.
      pipeline.discard(source.index);
      zip_source_t*& file = piecedOf(source).file;
      file = newFileSource(source.shared->archive, entryOf(source), progressOf(source));
      if (file == nullptr) {
        zip_error_set(errorOf(source), ZIP_ER_MEMORY, 0);
        return false;
      }
    }
  }
  if (copyOf(source).stored) {
    if (!encrypted(source) &&
        zip_set_file_compression(source.shared->archive, source.entryIndex, ZIP_CM_STORE, 0) != 0) {
      zip_error_set(errorOf(source), ZIP_ER_INTERNAL, 0);
      return false;
    }
    if (progressOf(source).reports != nullptr)
      progressOf(source).reports->setMethod(entryOf(source), ZIP_CM_STORE);
  }
  copyOf(source).decided = true;
  return true;
}

zip_int64_t open(DeflatedSource& source) {
  if (!decide(source)) return -1;
  std::uint64_t length = 0;
  if (lengthKnownBeforeHeader(source, length) &&
      !dataEndsClearOfZip64Limit(placeOf(source), entryOf(source), length, progressOf(source))) {
    zip_error_set(errorOf(source), ZIP_ER_WRITE, 0);
    return -1;
  }
  copyOf(source).offset = 0;
  copyOf(source).complete = false;
  if (zip_source_t* file = fileOf(source)) {  // its source reports the entry itself
    if (zip_source_open(file) < 0) return fileFailure(source);
    return 0;
  }
  ReadProgress& progress = progressOf(source);
  if (progress.reports != nullptr && !entryOf(source).link()) progress.reports->dataOpened(entryOf(source));
  if (whole(source)) return 0;
  PiecedCopy& copy = piecedOf(source);
  copy.piece = 0;
  copy.offset = 0;
  copy.taken = nullptr;
  copy.copied = 0;
  copy.complete = false;
  copy.dataStart = writePosition(placeOf(source));
  copy.blockLength = copy.blockOffset = 0;
  return 0;
}

// Copies up to `length` bytes of `part` from `offset`, which it moves on;
// the count copied.
template <typename Offset>
std::size_t copyPart(Offset& offset, void* data, std::uint64_t length, const unsigned char* part,
                     std::size_t size) {
  const std::uint64_t left = size - offset;
  const std::size_t count = static_cast<std::size_t>(length < left ? length : left);
  if (count > 0) std::memcpy(data, part + offset, count);
  offset += static_cast<Offset>(count);
  return count;
}

std::size_t copyPart(PiecedCopy& copy, void* data, std::uint64_t length, const unsigned char* part,
                     std::size_t size) {
  const std::size_t count = copyPart(copy.offset, data, length, part, size);
  copy.copied += count;
  return count;
}

zip_int64_t readWhole(DeflatedSource& source, void* data, zip_uint64_t length) {
  const DeflatedData* whole = pipelineOf(source).await(source.index, 0);
  if (whole == nullptr) return failedEntry(source);
  const std::size_t count =
      copyPart(copyOf(source).offset, data, length, whole->data.data(), whole->data.size());
  if (count == 0) copyOf(source).complete = true;
  progressOf(source).report();
  return static_cast<zip_int64_t>(count);
}

// A pieced entry: [header] piece 0, piece 1, ... [code]. Its bytes count as
// each piece is taken.
zip_int64_t readPieces(DeflatedSource& source, void* data, zip_uint64_t length) {
  DeflatePipeline& pipeline = pipelineOf(source);
  const std::size_t pieces = pipeline.pieces(source.index);
  PiecedCopy& copy = piecedOf(source);
  ReadProgress& progress = progressOf(source);
  // The header goes before the first piece.
  if (encrypted(source) && copy.piece == 0 && copy.taken == nullptr && copy.offset < kAesHeaderLength)
    return static_cast<zip_int64_t>(
        copyPart(copy, data, length, pipeline.aesHeader(source.index), kAesHeaderLength));
  if (copy.piece == pieces) {
    if (!encrypted(source) || copy.offset == kAesCodeLength) {
      copy.complete = true;
      copyOf(source).complete = true;
      return 0;
    }
    return static_cast<zip_int64_t>(
        copyPart(copy, data, length, pipeline.aesCode(source.index), kAesCodeLength));
  }
  if (copy.taken == nullptr) {
    const DeflatedData* piece = pipeline.await(source.index, copy.piece);
    if (piece == nullptr) return failedEntry(source);
    const std::uint64_t pieceInput =
        copy.piece + 1 < pieces ? kPieceSize : entryOf(source).status.size - copy.piece * kPieceSize;
    copy.crc = copy.piece == 0 ? piece->crc
                               : static_cast<std::uint32_t>(
                                     crc32_combine(copy.crc, piece->crc, static_cast<z_off_t>(pieceInput)));
    progress.bytesDone += pieceInput;
    copy.taken = piece;
    copy.offset = 0;
    if (copy.piece + 1 == pieces && pipeline.form(source.index) == PieceForm::kDeflated) {
      // Where the data ends is known now: past 0xFFFFFFFF by a block
      // more where it would end there, or be that long.
      const std::uint64_t dataLength =
          copy.copied + piece->data.size() + (encrypted(source) ? kAesCodeLength : 0);
      const bool lengthen = dataLength == kZip64Limit || endsAtZip64Limit(copy.dataStart, dataLength);
      if (!pipeline.endPieces(source.index, lengthen, copy.block)) return failedEntry(source);
      if (lengthen) copy.blockLength = kEmptyBlockLength;
    }
  }
  if (copy.blockOffset < copy.blockLength) {
    const std::size_t count = copyPart(copy.blockOffset, data, length, copy.block, copy.blockLength);
    copy.copied += count;
    return static_cast<zip_int64_t>(count);
  }
  const LargeBuffer& piece = copy.taken->data;
  const std::size_t count = copyPart(copy, data, length, piece.data(), piece.size());
  if (copy.offset == piece.size()) {
    copy.taken = nullptr;
    pipeline.release(source.index, copy.piece);
    ++copy.piece;
    copy.offset = 0;
    if (copy.piece == pieces) ++progress.filesDone;
  }
  progress.report();
  if (count == 0) return readPieces(source, data, length);  // an empty piece
  return static_cast<zip_int64_t>(count);
}

zip_int64_t read(DeflatedSource& source, void* data, zip_uint64_t length) {
  if (zip_source_t* file = fileOf(source)) {
    const zip_int64_t count = zip_source_read(file, data, length);
    if (count == 0) copyOf(source).complete = true;
    return count < 0 ? fileFailure(source) : count;
  }
  return whole(source) ? readWhole(source, data, length) : readPieces(source, data, length);
}

zip_int64_t close(DeflatedSource& source) {
  if (zip_source_t* file = fileOf(source)) return zip_source_close(file) < 0 ? fileFailure(source) : 0;
  ReadProgress& progress = progressOf(source);
  if (copyOf(source).complete && progress.reports != nullptr && !entryOf(source).link())
    progress.reports->dataWritten(entryOf(source));
  if (whole(source)) pipelineOf(source).release(source.index, 0);
  return 0;
}

zip_int64_t describe(DeflatedSource& source, void* data, zip_uint64_t length) {
  zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, errorOf(source));
  if (stat == nullptr) return -1;
  // libzip asks before it writes the entry: its first job must be done.
  if (!decide(source)) return -1;
  const Entry& entry = entryOf(source);
  zip_stat_init(stat);
  stat->size = entry.status.size;
  stat->mtime = entry.status.modified;
  stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
  const bool copied = !whole(source) && piecedOf(source).complete;
  if (encrypted(source)) {
    // Every byte comes encrypted, and no CRC is stored (AE-2: the field is
    // 0 and the authentication code checks the data). Stored data is said
    // to be deflated until libzip has copied it: were it "stored" when
    // libzip first asks, libzip would read it through its CRC check, which
    // takes the ciphertext for the entry's bytes; the method written in the
    // entry's headers is that of the last answer.
    stat->comp_method = copyOf(source).stored && copyOf(source).complete ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    stat->encryption_method = ZIP_EM_AES_256;
    stat->crc = 0;
    stat->valid |= ZIP_STAT_CRC;
    if (whole(source)) {
      stat->comp_size = copyOf(source).wholeSize;
      stat->valid |= ZIP_STAT_COMP_SIZE;
    } else if (copied) {
      stat->comp_size = piecedOf(source).copied;
      stat->valid |= ZIP_STAT_COMP_SIZE;
    } else if (pipelineOf(source).form(source.index) != PieceForm::kDeflated) {
      // Stored or framed pieces: their size is known before they are made.
      stat->comp_size = pipelineOf(source).piecesDataSize(source.index) + kAesOverhead;
      stat->valid |= ZIP_STAT_COMP_SIZE;
    }
    return 0;
  }
  // Stored data is handed over as it is, and libzip takes its CRC.
  stat->comp_method = copyOf(source).stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  stat->encryption_method = ZIP_EM_NONE;
  if (whole(source)) {
    stat->comp_size = copyOf(source).wholeSize;
    stat->crc = copyOf(source).wholeCrc;
    stat->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  } else if (copied) {
    // A pieced entry's size and CRC are known once it has been copied,
    // which is when libzip asks again.
    stat->comp_size = piecedOf(source).copied;
    stat->crc = piecedOf(source).crc;
    stat->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
  }
  return 0;
}

// The stat, which libzip asks for first right before it writes the local
// header: then without the size where the data would end at 0xFFFFFFFF, so
// that libzip gives the header a ZIP64 field (entry_data/entry_end.h).
zip_int64_t stat(DeflatedSource& source, void* data, zip_uint64_t length) {
  const zip_int64_t described = describe(source, data, length);
  if (described < 0 || copyOf(source).placed) return described;
  copyOf(source).placed = true;
  std::uint64_t dataLength = 0;
  if (lengthKnownBeforeHeader(source, dataLength) && needsLocalZip64Field(placeOf(source), dataLength))
    static_cast<zip_stat_t*>(data)->valid &= ~static_cast<zip_uint64_t>(ZIP_STAT_SIZE);
  return described;
}

// Makes the source's entry the one being copied. False for an entry
// before it, which libzip has copied already: its data is gone.
bool takeCopy(DeflatedSource& source) {
  Copy& copy = copyOf(source);
  if (copy.index == source.index) return true;
  if (copy.index != UINT32_MAX && source.index < copy.index) {
    zip_error_set(errorOf(source), ZIP_ER_INTERNAL, 0);
    return false;
  }
  copy = Copy();
  copy.index = source.index;
  return true;
}

zip_int64_t answer(DeflatedSource& source, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_STAT:
      if (!takeCopy(source)) return -1;
      break;
    default:
      break;
  }
  switch (command) {
    case ZIP_SOURCE_OPEN:
      return open(source);
    case ZIP_SOURCE_READ:
      return read(source, data, length);
    case ZIP_SOURCE_CLOSE:
      return close(source);
    case ZIP_SOURCE_STAT:
      return stat(source, data, length);
    case ZIP_SOURCE_FREE: {
      // The pipeline may be gone by now.
      const auto pieced = source.shared->pieced.find(source.index);
      if (pieced != source.shared->pieced.end()) {
        if (pieced->second->file != nullptr) zip_source_free(pieced->second->file);
        source.shared->pieced.erase(pieced);
      }
      return 0;
    }
    default:
      return answerReadSourceCommand(errorOf(source), data, length, command);
  }
}

}  // namespace

DeflatedSources::DeflatedSources() : shared_(new Shared) {}
DeflatedSources::~DeflatedSources() = default;

void DeflatedSources::use(zip_t* archive, zip_source_t* output, DeflatePipeline& pipeline) {
  shared_->archive = archive;
  shared_->output = output;
  shared_->pipeline = &pipeline;
}

zip_source_t* DeflatedSources::add(zip_uint64_t entryIndex, std::size_t index) {
  Shared& shared = *shared_;
  // Indexes past 32 bits would need more entries than memory holds.
  if (entryIndex > UINT32_MAX || index > UINT32_MAX) {
    zip_error_set(zip_get_error(shared.archive), ZIP_ER_MEMORY, 0);
    return nullptr;
  }
  const auto at = static_cast<std::uint32_t>(index);
  if (!shared.pipeline->whole(index)) shared.pieced[at].reset(new PiecedCopy);
  shared.sources.emplace_back();
  DeflatedSource& source = shared.sources.back();
  source.shared = &shared;
  source.index = at;
  source.entryIndex = static_cast<std::uint32_t>(entryIndex);
  zip_source_t* made =
      zip_source_function(shared.archive, guardedCallback<DeflatedSource, answer, errorOf>, &source);
  if (made == nullptr) {
    shared.pieced.erase(at);
    shared.sources.pop_back();
  }
  return made;
}

}  // namespace dzip_writer
