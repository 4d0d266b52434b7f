// A test's way in between the pieces of a big file: to change the file just
// before one of its pieces is read, and to learn when what came of that
// piece is there for the thread that writes the archive. Compiled into
// every build and inert until a test installs a hook; the writer itself
// never does.
#ifndef DZIP_SRC_ENTRY_DATA_PIECE_FAULT_HOOK_H_
#define DZIP_SRC_ENTRY_DATA_PIECE_FAULT_HOOK_H_

#include <cstdint>
#include <string>

namespace dzip_writer {

enum class PieceMoment : unsigned char {
  kBeforeRead,  // the piece's job is about to read the piece from the file
  kSettled,     // the piece is made, or its file failed: the writing thread's next await() sees it
};

// Called with the file's path as listed, the piece's index and the moment,
// on whichever thread runs the piece's job. At kSettled on a worker it runs
// under the pipeline's lock: it must not wait for the writing thread then.
using PieceFaultHook = void (*)(const std::string& source, std::uint32_t piece, PieceMoment moment,
                                void* context);

// Installs `hook` for the pieces of every later call in the process; null
// removes it. `context` is passed back unchanged.
void setPieceFaultHook(PieceFaultHook hook, void* context);

// Calls the installed hook, if any.
void atPieceMoment(const std::string& source, std::uint32_t piece, PieceMoment moment);

}  // namespace dzip_writer

#endif  // DZIP_SRC_ENTRY_DATA_PIECE_FAULT_HOOK_H_
