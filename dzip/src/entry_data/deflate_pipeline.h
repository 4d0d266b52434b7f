// DeflatePipeline: deflates the file entries of one dzip() call, either on
// the calling thread as libzip asks for each entry, or ahead of libzip on
// worker threads, within a fixed memory budget. A file up to the whole
// limit is one job; a bigger one is cut into pieces, one job each, which
// run in parallel like the jobs of different files. What is made does not
// depend on the number of workers or the budget, only when.
//
// With a password every entry comes out encrypted from the workers. A whole
// file's job derives its keys and encrypts it. A file in pieces has its keys
// derived by the job of its first piece; a piece whose place in the entry's
// data is known beforehand (stored, framed) is encrypted by its own job, a
// deflated one once the pieces before it are made; and the authentication
// code is taken over the pieces in order, by whichever worker makes the
// piece the code waits for, so that no cryptography is left to the consumer
// (but where a deflated file in pieces is made longer at its last piece:
// endPieces()).
#ifndef DZIP_SRC_ENTRY_DATA_DEFLATE_PIPELINE_H_
#define DZIP_SRC_ENTRY_DATA_DEFLATE_PIPELINE_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "entry_data/deflate_job.h"
#include "entry_data/entry_input.h"
#include "entry_data/read_progress.h"
#include "entry_data/winzip_aes.h"
#include "failure.h"
#include "platform/crypto.h"

struct libdeflate_compressor;

namespace dzip_writer {

class DeflatePipeline {
 public:
  // `workers` 0 deflates on the thread that awaits a job; otherwise that
  // many threads deflate jobs in order, holding at most `memoryBudget` bytes
  // of file data and deflated data at once (one job may exceed it alone),
  // and running at most a few files per worker ahead of the consumer. At
  // `level` 0 whole files are kept as they are and every file in pieces is
  // stored; a link (added only with a password) is kept as its target text.
  // With `password` (which must outlive the pipeline) every entry comes out
  // encrypted.
  DeflatePipeline(unsigned workers, int level, std::size_t memoryBudget,
                  const vorn_platform::Pbkdf2HmacSha1* password, ReadProgress& progress);
  DeflatePipeline(const DeflatePipeline&) = delete;
  DeflatePipeline& operator=(const DeflatePipeline&) = delete;
  // Stops the workers; jobs not yet run are dropped.
  ~DeflatePipeline();

  // Whether `entry` is cut into pieces: by its size alone, so that the
  // bytes made are the same with any number of workers and any budget.
  static bool wouldPiece(const Entry& entry) { return entry.status.size > kWholeDeflateLimit; }

  // Adds the file `entry`, which must outlive the pipeline, and returns its
  // index; with `framed`, a file that wouldPiece() and the pipeline has a
  // password, its data is framed as deflate's stored blocks. REQUIRES:
  // start() has not been called.
  std::size_t add(const Entry& entry, bool framed = false);

  // Starts the workers: as many of those asked for as the process can have
  // (threads, and memory for their compressors), all work on the consumer's
  // thread when it can have none. Returns false when not even one compressor
  // could be made.
  bool start();

  // How many pieces the entry is made of; 1 when it is deflated whole.
  std::size_t pieces(std::size_t index) const { return files_[index].pieces; }
  bool whole(std::size_t index) const { return files_[index].pieces == 1; }
  const Entry& entry(std::size_t index) const { return *files_[index].entry; }
  const vorn_platform::Pbkdf2HmacSha1* password() const { return password_; }
  ReadProgress& progress() const { return progress_; }

  // Returns the piece once made, running it here when no worker will; null
  // when the entry failed, and then failure(index) says why, or when the
  // call is to stop (ReadProgress::stopping(), asked while it waits and
  // before a job it would run). Pieces must be awaited in order, entries
  // in the order they were added. A piece
  // returned stays as it is until release(), even when a later piece's job
  // fails the entry meanwhile; but awaited again it would then come back
  // null, so the caller keeps the pointer it was given.
  DeflatedData* await(std::size_t index, std::size_t piece);
  const Failure& failure(std::size_t index) const;

  // Whether a file in pieces is better stored: decided, on samples of the
  // file (streamedFileIsStored()) or by level 0, by the job of its first
  // piece. Then without a password the pieces make no data (the consumer
  // reads the file itself); with one they are the file's bytes, encrypted.
  // REQUIRES: await(index, 0) has returned it.
  bool piecesStored(std::size_t index) const { return files_[index].form == PieceForm::kStored; }

  // A file in pieces: its form, once await(index, 0) has returned it, and
  // for one stored or framed the size of its data (unencrypted), known
  // before it is made.
  PieceForm form(std::size_t index) const { return files_[index].form; }
  std::uint64_t piecesDataSize(std::size_t index) const;

  // A file in pieces with a password: the salt and verifier that start its
  // data, once await(index, 0) has returned it, and the authentication code
  // that ends it, once the last piece has been awaited.
  const unsigned char* aesHeader(std::size_t index) const { return files_[index].pieced->header; }
  const unsigned char* aesCode(std::size_t index) const { return files_[index].pieced->code; }

  // A deflated file in pieces, when the consumer takes its last piece and
  // knows where the file's data would end: with `lengthen`, writes to
  // `block` an empty stored block to go before that piece, which makes the
  // data kEmptyBlockLength bytes longer; with a password it is encrypted
  // where that piece began, and the piece after it and the authentication
  // code are made again. Then the file's keys are forgotten. False when the
  // system's cryptography failed (failure(index) says so). REQUIRES:
  // await(index, pieces(index) - 1) has returned it, and none of it has
  // been copied.
  bool endPieces(std::size_t index, bool lengthen, unsigned char* block);

  // Frees the piece's data and its share of the budget.
  void release(std::size_t index, std::size_t piece);

  // Awaits and frees every piece of a file in pieces left unread (one that
  // is stored, which its reader reads itself); the pieces not yet made are
  // not made.
  void discard(std::size_t index);

 private:
  // Kept small: a call may add tens of thousands of files. With a password
  // a piece of a file in pieces is kMade by its job and kDone once it is
  // encrypted and authenticated; every other job's piece is kDone at once.
  enum class State : unsigned char { kWaiting, kRunning, kMade, kDone, kReleased };
  struct Piece {
    DeflatedData result;
    State state = State::kWaiting;
  };
  struct Pieced {  // what only a file in pieces has
    explicit Pieced(std::uint32_t count) : rest(new Piece[count - 1]) {}
    std::unique_ptr<Piece[]> rest;
    std::unique_ptr<EntryPieceReader> reader;
    PieceForm preset = PieceForm::kUndecided;  // the form when known as the file is added
    // With a password: the entry's keys and code, from the first piece's
    // job until the last piece is authenticated (deflated, until the
    // consumer takes it: endPieces()).
    std::unique_ptr<WinZipAesEncryptor> aes;
    unsigned char header[kAesHeaderLength] = {};
    unsigned char code[kAesCodeLength] = {};
    std::uint32_t sealed = 0;  // pieces encrypted and authenticated, in order
    bool sealing = false;      // a thread is at it; under lock_
  };
  // One per file added, for the whole call: kept small, as a call may add
  // hundreds of thousands of files.
  struct File {
    const Entry* entry = nullptr;
    std::unique_ptr<Pieced> pieced;  // in pieces
    std::uint32_t pieces = 1;        // 1: deflated whole
    std::atomic<bool> failed{false};
    // In pieces: how, set by the first piece's job (after it derived the
    // keys with a password), which waiting pieces are told under lock_.
    std::atomic<PieceForm> form{PieceForm::kUndecided};
  };
  // What a file holds only from its first job until the consumer has taken
  // it: its first (or only) piece, and why it failed. Files share a ring of
  // slots, file i slot i % slotCount_, which holds more slots than files
  // may run ahead of the consumer, so that a file takes its slot over only
  // from a file the consumer is done with.
  struct Slot {
    std::size_t file = SIZE_MAX;  // whose it is
    Piece first;
    std::unique_ptr<Failure> failure;  // once failed
  };
  struct Unit {  // one job: a whole file, or one piece of a big one
    std::size_t file;
    std::uint32_t piece;
  };
  static constexpr std::size_t kBatchFiles = 8;  // the most jobs a worker takes at once

  // Deflated pieces' buffers that the consumer gave back, kept for the next
  // pieces' jobs to make their data in: a fresh buffer's pages would be
  // faulted in again by each job and unmapped after it, stopping every
  // thread of the process for the unmapping. At most kMaxSpares, holding at
  // most a quarter of the budget, in which they count (reserved_).
  static constexpr std::size_t kMaxSpares = 16;

  std::uint64_t inputOf(const Unit& unit) const;
  std::size_t peakOf(const Unit& unit) const;
  // What a job holds of the budget: its peak while it runs, its data after.
  std::size_t reservedBy(const Unit& unit);
  // REQUIRES: lock_ held, a job is left to start. Whether the next one may.
  bool nextMayStart() const;
  bool mayStart(const Unit& unit) const;
  // A piece of a file in pieces, which makes its data in a spare buffer
  // when there is one. REQUIRES: lock_ held.
  bool takesSpare(const Unit& unit) const { return files_[unit.file].pieces > 1 && spareCount_ > 0; }
  // Keeps a released piece's buffer as a spare, when there is room; false
  // leaves it to the caller. REQUIRES: lock_ held, workers.
  bool keepSpare(LargeBuffer& buffer);
  // REQUIRES: lock_ held.
  void dropSpares();
  void claim(const Unit& unit);
  void advance();
  // `pieceInput`: the running thread's buffer for a piece's input.
  void run(const Unit& unit, libdeflate_compressor* compressor, LargeBuffer& pieceInput,
           Failure& failure) noexcept;
  void runPiece(const Unit& unit, libdeflate_compressor* compressor, LargeBuffer& pieceInput,
                Failure& failure) noexcept;
  bool decideForm(std::size_t index, libdeflate_compressor* compressor, Failure& failure) noexcept;
  PieceForm awaitForm(const File& file);
  // With a password: whether the piece is left to seal(), and sealing it
  // (encrypting it where its job did not, authenticating it).
  bool needsSealing(const Unit& unit) const;
  void sealPiece(std::size_t index, std::uint32_t at, Failure& failure) noexcept;
  // Seals the file's pieces that are made, in order, unless another thread
  // is at it. REQUIRES: `guard` holds lock_ (with workers).
  void seal(std::size_t index, std::unique_lock<std::mutex>& guard);
  void failFile(std::size_t index, const Failure& failure) noexcept;
  // Tells a test's piece hook that a piece's outcome is published.
  void settled(const Unit& unit) const;
  Slot& slotOf(std::size_t index) const { return slots_[index % slotCount_]; }
  // Gives the file its slot, emptied. REQUIRES: lock_ held (with workers).
  void takeSlot(std::size_t index);
  Piece& piece(std::size_t index, std::size_t at) const {
    return at == 0 ? slotOf(index).first : files_[index].pieced->rest[at - 1];
  }
  void work(libdeflate_compressor* compressor);

  // After start(), the threads running. Atomic: start() lowers it to the
  // threads it could start while the first of them already read it (to ask
  // only whether there are workers, which both values answer alike).
  std::atomic<unsigned> workers_;
  const int level_;
  const std::size_t budget_;
  const vorn_platform::Pbkdf2HmacSha1* const password_;
  ReadProgress& progress_;
  std::size_t ahead_;  // files that may be done or running past the consumer; changed under lock_
  std::deque<File> files_;
  std::size_t slotCount_;
  std::unique_ptr<Slot[]> slots_;
  std::vector<libdeflate_compressor*> compressors_;
  std::vector<std::thread> threads_;
  LargeBuffer consumerPieceInput_;  // with no workers: pieces are read into it on the consumer's thread

  std::mutex lock_;
  std::unique_ptr<LargeBuffer[]> spares_;  // kMaxSpares of them, the first spareCount_ held
  std::size_t spareCount_ = 0;
  std::size_t spareBytes_ = 0;
  std::condition_variable canStart_;   // workers: a job may start
  std::condition_variable jobDone_;    // the consumer: the piece it waits for is done
  std::condition_variable formKnown_;  // pieces: the form of their file is decided
  std::size_t nextFile_ = 0;           // the next job to start: this file's
  std::uint32_t nextPiece_ = 0;        // piece
  std::size_t consumedFiles_ = 0;      // files before it are consumed
  std::size_t reserved_ = 0;
  unsigned idleWorkers_ = 0;
  const Piece* awaited_ = nullptr;  // what the consumer sleeps on
  bool stopping_ = false;
};

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_DEFLATE_PIPELINE_H_
