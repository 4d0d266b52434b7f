// How many deflate workers a call starts beside the thread that writes the
// archive (the one calling dzip()).
#ifndef DZIP_SRC_CONTAINER_DEFLATE_WORKERS_H_
#define DZIP_SRC_CONTAINER_DEFLATE_WORKERS_H_

#include <cstdint>

namespace dzip_writer {

// What a call gives its threads to do.
struct CallWork {
  std::uint64_t entries = 0;  // every entry the writing thread adds
  std::uint64_t files = 0;    // the files among them, which the workers read
  std::uint64_t bytes = 0;    // those files' data
  int level = 5;              // the deflate level, 0 to 9
  bool encrypted = false;     // with a password: a key derivation per file
};

// The `asked` workers, but one fewer when they would take every one of the
// `processors` the process may use and the writing thread has at least a
// processor's share of `work`: many small files, whose entries keep it as
// busy as a worker. Without a processor of its own it then waits behind
// the workers, and they wait for it (50,000 files of 0.1 to 8 KB on 15
// processors: 0.28 s with 14 workers, 0.31 to 0.37 s with 15). Otherwise
// every processor deflates: with fewer processors, bigger files, a higher
// level or a password the workers' share is the larger one, and one worker
// fewer would cost a processor's share of it. 0 stays 0: all work on the
// writing thread.
unsigned workersBesideWriter(unsigned asked, unsigned processors, const CallWork& work);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_DEFLATE_WORKERS_H_
