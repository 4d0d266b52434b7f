#include "entry_data/deflate_pipeline.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "entry_data/continued_deflate.h"
#include "entry_data/deflate_level.h"
#include "entry_data/piece_fault_hook.h"
#include "entry_data/stored_or_deflated.h"

namespace dzip_writer {

namespace {

// How many files per worker may be done or running ahead of libzip: enough
// to keep the workers busy, few enough that thousands of small files do not
// pile up deflated in memory.
constexpr std::size_t kFilesAheadPerWorker = 64;

// A worker stopped by that limit is woken once a quarter of it is free
// again, not for every file libzip takes.
constexpr std::size_t kWakeSlackDivisor = 4;

// A worker takes up to kBatchFiles small files at once, to meet the lock
// less often, and no more than this many bytes of them.
constexpr std::uint64_t kBatchBytes = 256 << 10;

// How long the consumer waits for a worker before it looks whether the
// call is to stop.
constexpr auto kStopLookInterval = std::chrono::milliseconds(10);

// What a failure that could not even be recorded stands for.
const Failure kLackOfMemory{DZIP_E_ITEM, std::string(), true};

}  // namespace

DeflatePipeline::DeflatePipeline(unsigned workers, int level, std::size_t memoryBudget,
                                 const vorn_platform::Pbkdf2HmacSha1* password, ReadProgress& progress)
    : workers_(workers), level_(level), budget_(memoryBudget), password_(password), progress_(progress) {
  ahead_ = std::max(1u, workers_.load()) * kFilesAheadPerWorker;
  // start() may lower how far the workers run ahead, never raise it.
  slotCount_ = ahead_ + 1;
  slots_.reset(new Slot[slotCount_]);
  spares_.reset(new LargeBuffer[kMaxSpares]);
}

DeflatePipeline::~DeflatePipeline() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  canStart_.notify_all();
  jobDone_.notify_all();
  formKnown_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  for (libdeflate_compressor* compressor : compressors_) libdeflate_free_compressor(compressor);
}

std::size_t DeflatePipeline::add(const Entry& entry, bool framed) {
  files_.emplace_back();
  File& file = files_.back();
  file.entry = &entry;
  if (wouldPiece(entry)) {
    file.pieces = static_cast<std::uint32_t>((entry.status.size + kPieceSize - 1) / kPieceSize);
    file.pieced.reset(new Pieced(file.pieces));
    if (framed)
      file.pieced->preset = PieceForm::kFramed;
    else if (level_ == 0)
      file.pieced->preset = PieceForm::kStored;
  }
  return files_.size() - 1;
}

bool DeflatePipeline::start() {
  // As many workers as the process can have, down to none: threads,
  // memory and descriptors may be short (ulimit -u, -v, -n), and the work
  // is then shared by fewer or done on the consumer's thread.
  const unsigned wanted = std::max(1u, workers_.load());
  for (unsigned i = 0; i < wanted; ++i) {
    libdeflate_compressor* compressor =
        libdeflate_alloc_compressor(libdeflateLevel(level_));  // unused at level 0
    if (compressor == nullptr) break;
    compressors_.push_back(compressor);
  }
  if (compressors_.empty()) return false;
  if (workers_ == 0 || files_.empty()) return true;
  for (libdeflate_compressor* compressor : compressors_) {
    try {
      threads_.emplace_back(&DeflatePipeline::work, this, compressor);
    } catch (const std::exception&) {  // std::system_error: EAGAIN; or out of memory
      break;
    }
  }
  // The workers read how far they may run ahead under the lock.
  std::lock_guard<std::mutex> guard(lock_);
  workers_ = static_cast<unsigned>(threads_.size());
  ahead_ = std::max(1u, workers_.load()) * kFilesAheadPerWorker;
  return true;
}

std::uint64_t DeflatePipeline::piecesDataSize(std::size_t index) const {
  const File& file = files_[index];
  const std::uint64_t size = file.entry->status.size;
  if (file.form != PieceForm::kFramed) return size;
  const std::uint64_t lastInput = size - (file.pieces - 1) * kPieceSize;
  return (file.pieces - 1) * framedLength(kPieceSize) + framedLength(lastInput);
}

const Failure& DeflatePipeline::failure(std::size_t index) const {
  const Slot& slot = slotOf(index);
  return slot.file == index && slot.failure ? *slot.failure : kLackOfMemory;
}

void DeflatePipeline::takeSlot(std::size_t index) {
  Slot& slot = slotOf(index);
  slot.file = index;
  slot.first.result = DeflatedData();
  slot.first.state = State::kWaiting;
  slot.failure.reset();
}

std::uint64_t DeflatePipeline::inputOf(const Unit& unit) const {
  const File& file = files_[unit.file];
  if (file.pieces == 1) return file.entry->status.size;
  const std::uint64_t offset = unit.piece * kPieceSize;
  return std::min<std::uint64_t>(kPieceSize, file.entry->status.size - offset);
}

std::size_t DeflatePipeline::peakOf(const Unit& unit) const {
  const File& file = files_[unit.file];
  return file.pieces == 1 ? wholePeak(*file.entry) : piecePeak(static_cast<std::size_t>(inputOf(unit)));
}

bool DeflatePipeline::mayStart(const Unit& unit) const {
  // A spare the job takes is part of its peak.
  const std::size_t used = reserved_ - (takesSpare(unit) ? spares_[spareCount_ - 1].held() : 0);
  return unit.file < consumedFiles_ + ahead_ && (used == 0 || used + peakOf(unit) <= budget_);
}

bool DeflatePipeline::keepSpare(LargeBuffer& buffer) {
  const std::size_t held = buffer.held();
  if (buffer.data() == nullptr || held < kPieceSize || spareCount_ == kMaxSpares ||
      spareBytes_ + held > budget_ / 4)
    return false;
  spares_[spareCount_++] = std::move(buffer);
  spareBytes_ += held;
  reserved_ += held;
  return true;
}

void DeflatePipeline::dropSpares() {
  while (spareCount_ > 0) spares_[--spareCount_].release();
  reserved_ -= spareBytes_;
  spareBytes_ = 0;
}

bool DeflatePipeline::nextMayStart() const {
  return nextFile_ < files_.size() && mayStart(Unit{nextFile_, nextPiece_});
}

void DeflatePipeline::advance() {
  if (++nextPiece_ == files_[nextFile_].pieces) {
    ++nextFile_;
    nextPiece_ = 0;
  }
}

std::size_t DeflatePipeline::reservedBy(const Unit& unit) {
  const Piece& piece = this->piece(unit.file, unit.piece);
  switch (piece.state) {
    case State::kRunning:
      return peakOf(unit);
    case State::kMade:
    case State::kDone:
      return piece.result.data.held();
    default:
      return 0;
  }
}

void DeflatePipeline::claim(const Unit& unit) {
  File& file = files_[unit.file];
  if (unit.piece == 0) takeSlot(unit.file);
  if (takesSpare(unit)) {
    LargeBuffer& spare = spares_[--spareCount_];
    spareBytes_ -= spare.held();
    reserved_ -= spare.held();
    piece(unit.file, unit.piece).result.data = std::move(spare);
  }
  piece(unit.file, unit.piece).state = State::kRunning;
  reserved_ += reservedBy(unit);
  if (file.pieces > 1 && unit.piece == 0) {
    file.pieced->reader.reset(new (std::nothrow) EntryPieceReader(*file.entry));
    if (!file.pieced->reader) failFile(unit.file, kLackOfMemory);
  }
  advance();
}

void DeflatePipeline::failFile(std::size_t index, const Failure& failure) noexcept {
  File& file = files_[index];
  if (file.failed) return;
  try {
    slotOf(index).failure.reset(new Failure(failure));
  } catch (const std::bad_alloc&) {  // failure() then says memory ran out
  }
  file.failed = true;
  formKnown_.notify_all();  // pieces waiting for the file's form go on
}

void DeflatePipeline::run(const Unit& unit, libdeflate_compressor* compressor, LargeBuffer& pieceInput,
                          Failure& failure) noexcept {
  File& file = files_[unit.file];
  // A file that failed already is not read any further.
  if (file.failed) return;
  if (file.pieces > 1) return runPiece(unit, compressor, pieceInput, failure);
  // At level 0 nothing is deflated, nor is a link's text ever.
  const bool deflate = level_ > 0 && !file.entry->link();
  deflateWhole(*file.entry, deflate ? compressor : nullptr, password_, progress_, piece(unit.file, 0).result,
               failure);
}

bool DeflatePipeline::decideForm(std::size_t index, libdeflate_compressor* compressor,
                                 Failure& failure) noexcept {
  File& file = files_[index];
  Pieced& pieced = *file.pieced;
  bool ok = true;
  PieceForm form = pieced.preset;
  try {
    if (password_ != nullptr) {
      pieced.aes.reset(new WinZipAesEncryptor);
      if (!pieced.aes->begin(*password_, pieced.header)) ok = encryptionFailed(file.entry->source(), failure);
    }
    // The decision libzip needs before the entry's first byte, made on
    // samples of the file as for any file too big to deflate whole.
    if (ok && form == PieceForm::kUndecided)
      form = streamedFileIsStored(*file.entry, compressor) ? PieceForm::kStored : PieceForm::kDeflated;
  } catch (const std::bad_alloc&) {
    ok = failure.set(DZIP_E_ITEM, std::string(), true);
  }
  if (form == PieceForm::kUndecided) form = PieceForm::kDeflated;
  // Published even when it failed, for the pieces that wait for it.
  {
    std::unique_lock<std::mutex> guard(lock_, std::defer_lock);
    if (workers_ > 0) guard.lock();
    if (!ok) failFile(index, failure);
    file.form = form;
  }
  if (workers_ > 0) formKnown_.notify_all();
  return ok;
}

PieceForm DeflatePipeline::awaitForm(const File& file) {
  PieceForm form = file.form;
  if (form != PieceForm::kUndecided || workers_ == 0) return form;
  std::unique_lock<std::mutex> guard(lock_);
  formKnown_.wait(guard, [&] { return file.form != PieceForm::kUndecided || file.failed || stopping_; });
  return file.form;
}

void DeflatePipeline::runPiece(const Unit& unit, libdeflate_compressor* compressor, LargeBuffer& in,
                               Failure& failure) noexcept {
  File& file = files_[unit.file];
  if (unit.piece == 0 && !decideForm(unit.file, compressor, failure)) return;
  const bool encrypted = password_ != nullptr;
  // Stored without a password, the pieces make nothing: libzip reads the
  // file itself.
  if (!encrypted && (file.form == PieceForm::kStored || file.pieced->preset == PieceForm::kStored)) return;
  Piece& piece = this->piece(unit.file, unit.piece);
  const std::uint64_t offset = unit.piece * kPieceSize;
  const auto length = static_cast<std::size_t>(inputOf(unit));
  const bool last = unit.piece + 1 == file.pieces;
  // The piece is read while the first piece's job may still be deciding
  // (or, with a password, deriving the keys).
  atPieceMoment(file.entry->source(), unit.piece, PieceMoment::kBeforeRead);
  if (!readPiece(*file.pieced->reader, offset, length, last, in, piece.result, failure)) return;
  const PieceForm form = awaitForm(file);
  if (file.failed || form == PieceForm::kUndecided || (!encrypted && form == PieceForm::kStored)) return;
  if (!makePiece(form, in, last, compressor, file.entry->source(), piece.result, failure)) return;
  if (!encrypted || form == PieceForm::kDeflated) return;
  // Stored and framed pieces have their place in the data from their index.
  const std::uint64_t at = unit.piece * (form == PieceForm::kStored ? kPieceSize : framedLength(kPieceSize));
  std::unique_ptr<vorn_platform::Aes256> cipher;
  try {
    cipher = file.pieced->aes->newCipher();
  } catch (const std::bad_alloc&) {
    failure.set(DZIP_E_ITEM, std::string(), true);
    return;
  }
  if (!cipher || !aesCounterModeAt(*cipher, at, piece.result.data.data(), piece.result.data.size()))
    encryptionFailed(file.entry->source(), failure);
}

void DeflatePipeline::settled(const Unit& unit) const {
  const File& file = files_[unit.file];
  if (file.pieces > 1) atPieceMoment(file.entry->source(), unit.piece, PieceMoment::kSettled);
}

bool DeflatePipeline::needsSealing(const Unit& unit) const {
  return password_ != nullptr && files_[unit.file].pieces > 1;
}

void DeflatePipeline::sealPiece(std::size_t index, std::uint32_t at, Failure& failure) noexcept {
  const File& file = files_[index];
  if (file.failed) return;
  Pieced& pieced = *file.pieced;
  LargeBuffer& data = piece(index, at).result.data;
  const bool deflated = file.form == PieceForm::kDeflated;
  const bool last = at + 1 == file.pieces;
  // Deflated pieces are encrypted here, where the size of those before them
  // is known; the others were by their jobs. Where the data stands before
  // the last deflated one is kept, for a block the consumer may put before
  // it (endPieces()).
  bool ok = !(deflated && last) || pieced.aes->checkpoint();
  if (ok && deflated)
    ok = pieced.aes->encrypt(data.data(), data.size());
  else if (ok)
    pieced.aes->authenticate(data.data(), data.size());
  if (ok && last) {
    ok = pieced.aes->finish(pieced.code);
    if (!deflated) pieced.aes.reset();  // the keys are no longer needed
  }
  if (!ok) encryptionFailed(file.entry->source(), failure);
}

void DeflatePipeline::seal(std::size_t index, std::unique_lock<std::mutex>& guard) {
  File& file = files_[index];
  Pieced& pieced = *file.pieced;
  if (pieced.sealing) return;
  pieced.sealing = true;
  while (pieced.sealed < file.pieces && piece(index, pieced.sealed).state == State::kMade) {
    const std::uint32_t at = pieced.sealed;
    Piece& piece = this->piece(index, at);
    Failure failure;
    if (guard.owns_lock()) guard.unlock();
    sealPiece(index, at, failure);
    if (workers_ > 0) guard.lock();
    if (failure.failed()) failFile(index, failure);
    piece.state = State::kDone;
    ++pieced.sealed;
    if (&piece == awaited_) jobDone_.notify_one();
  }
  pieced.sealing = false;
}

DeflatedData* DeflatePipeline::await(std::size_t index, std::size_t at) {
  File& file = files_[index];
  if (workers_ == 0) {
    if (at == 0 && slotOf(index).file != index) takeSlot(index);
    Piece& piece = this->piece(index, at);
    if (piece.state == State::kWaiting) {
      if (progress_.stopping()) return nullptr;
      const Unit unit{index, static_cast<std::uint32_t>(at)};
      if (file.pieces > 1 && at == 0 && !file.failed) {
        file.pieced->reader.reset(new (std::nothrow) EntryPieceReader(*file.entry));
        if (!file.pieced->reader) failFile(index, kLackOfMemory);
      }
      Failure failure;
      run(unit, compressors_.front(), consumerPieceInput_, failure);
      if (failure.failed()) failFile(index, failure);
      piece.state = needsSealing(unit) ? State::kMade : State::kDone;
      if (piece.state == State::kMade) {
        std::unique_lock<std::mutex> unlocked(lock_, std::defer_lock);
        seal(index, unlocked);
      }
      settled(unit);
    }
    return file.failed ? nullptr : &piece.result;
  }
  std::unique_lock<std::mutex> guard(lock_);
  // The first piece's slot may still be another file's, until a worker
  // takes the file up.
  Piece& piece = this->piece(index, at);
  const Slot& slot = slotOf(index);
  const auto ready = [&] {
    return (at > 0 || slot.file == index) && (piece.state == State::kDone || piece.state == State::kReleased);
  };
  // Not for long at a time: the call may be told to stop meanwhile, which
  // is asked with the lock left to the workers.
  awaited_ = &piece;
  while (!ready()) {
    if (jobDone_.wait_for(guard, kStopLookInterval, ready)) break;
    guard.unlock();
    const bool stop = progress_.stopping();
    guard.lock();
    if (stop) {
      awaited_ = nullptr;
      return nullptr;
    }
  }
  awaited_ = nullptr;
  return file.failed ? nullptr : &piece.result;
}

bool DeflatePipeline::endPieces(std::size_t index, bool lengthen, unsigned char* block) {
  File& file = files_[index];
  const std::unique_ptr<WinZipAesEncryptor> aes = std::move(file.pieced->aes);
  if (!lengthen) return true;
  std::memcpy(block, kEmptyStoredBlock, kEmptyBlockLength);
  if (password_ == nullptr) return true;
  // The block takes the last piece's place in the data, which goes on after
  // it: the piece is decrypted, then encrypted again behind the block.
  LargeBuffer& last = piece(index, file.pieces - 1).result.data;
  if (aes) aes->rewind();
  const std::unique_ptr<vorn_platform::Aes256> cipher = aes ? aes->newCipher() : nullptr;
  if (cipher && aesCounterModeAt(*cipher, aes->offset(), last.data(), last.size()) &&
      aes->encrypt(block, kEmptyBlockLength) && aes->encrypt(last.data(), last.size()) &&
      aes->finish(file.pieced->code))
    return true;
  Failure failure;
  encryptionFailed(file.entry->source(), failure);
  std::unique_lock<std::mutex> guard(lock_, std::defer_lock);
  if (workers_ > 0) guard.lock();
  failFile(index, failure);
  return false;
}

void DeflatePipeline::release(std::size_t index, std::size_t at) {
  File& file = files_[index];
  Piece& piece = this->piece(index, at);
  LargeBuffer freed;
  std::unique_ptr<EntryPieceReader> reader;
  bool wake = false;
  {
    std::unique_lock<std::mutex> guard(lock_, std::defer_lock);
    if (workers_ > 0) guard.lock();
    if (piece.state != State::kDone) return;
    const Unit unit{index, static_cast<std::uint32_t>(at)};
    const std::size_t freedBytes = workers_ > 0 ? reservedBy(unit) : 0;
    reserved_ -= freedBytes;
    piece.state = State::kReleased;
    freed = std::move(piece.result.data);
    if (workers_ > 0 && file.pieces > 1) keepSpare(freed);
    if (at + 1 == file.pieces) {
      consumedFiles_ = std::max(consumedFiles_, index + 1);
      if (file.pieced) reader = std::move(file.pieced->reader);
    }
    if (workers_ > 0 && idleWorkers_ > 0 && nextMayStart()) {
      const std::size_t room = consumedFiles_ + ahead_ - nextFile_;
      wake = room >= ahead_ / kWakeSlackDivisor || freedBytes >= kPieceSize;
    }
  }
  if (wake) canStart_.notify_all();
}

void DeflatePipeline::discard(std::size_t index) {
  for (std::size_t at = 0; at < files_[index].pieces; ++at) {
    await(index, at);
    release(index, at);
  }
}

void DeflatePipeline::work(libdeflate_compressor* compressor) {
  // Fixed arrays: nothing here may throw on a worker thread.
  std::array<Unit, kBatchFiles> batch;
  std::array<Failure, kBatchFiles> failures;
  // A piece's input, kept from one piece to the next while there is work;
  // a part of each piece's reservation while it runs (its peak), given back
  // when the worker waits, so that no memory outside the budget is held.
  LargeBuffer pieceInput;
  std::unique_lock<std::mutex> guard(lock_);
  while (!stopping_ && nextFile_ < files_.size()) {
    if (!nextMayStart()) {
      // What no job holds is given back first (the spares under the lock,
      // when only they hold the budget, which no job would then give back;
      // the piece's input outside it); then the next job is looked at again.
      if (spareCount_ > 0 && reserved_ == spareBytes_) {
        dropSpares();
        continue;
      }
      if (pieceInput.data() != nullptr) {
        guard.unlock();
        pieceInput.release();
        guard.lock();
        continue;
      }
      ++idleWorkers_;
      canStart_.wait(guard);
      --idleWorkers_;
      continue;
    }
    // Jobs start in order: this one, and with it a few more small files.
    std::size_t count = 0;
    std::uint64_t batchBytes = 0;
    for (;;) {
      const Unit unit{nextFile_, nextPiece_};
      batchBytes += inputOf(unit);
      claim(unit);
      batch[count++] = unit;
      if (count == kBatchFiles || batchBytes >= kBatchBytes || nextFile_ == files_.size()) break;
      const Unit next{nextFile_, nextPiece_};
      if (files_[next.file].pieces != 1 || inputOf(next) + batchBytes > kBatchBytes || !mayStart(next)) break;
    }
    if (idleWorkers_ > 0 && nextMayStart()) canStart_.notify_one();
    guard.unlock();

    for (std::size_t i = 0; i < count; ++i) {
      failures[i] = Failure();
      run(batch[i], compressor, pieceInput, failures[i]);
    }

    guard.lock();
    bool wakeConsumer = false;
    for (std::size_t i = 0; i < count; ++i) {
      Piece& piece = this->piece(batch[i].file, batch[i].piece);
      // Only the deflated data stays until libzip has copied it.
      reserved_ -= reservedBy(batch[i]);
      piece.state = needsSealing(batch[i]) ? State::kMade : State::kDone;
      reserved_ += reservedBy(batch[i]);
      if (failures[i].failed()) failFile(batch[i].file, failures[i]);
      settled(batch[i]);
      if (&piece == awaited_ && piece.state == State::kDone) wakeConsumer = true;
    }
    if (wakeConsumer) jobDone_.notify_one();
    // Pieces made in order are encrypted and authenticated (a batch holds
    // at most one piece, first).
    if (needsSealing(batch[0])) seal(batch[0].file, guard);
    if (idleWorkers_ > 0 && nextMayStart()) canStart_.notify_one();  // less is reserved now
  }
}

}  // namespace dzip_writer
