// How many deflate workers a call starts beside the thread that writes the
// archive (the one calling dzip()).
#ifndef DZIP_SRC_CONTAINER_DEFLATE_WORKERS_H_
#define DZIP_SRC_CONTAINER_DEFLATE_WORKERS_H_

#include <cstdint>

namespace dzip_writer {

// The `asked` workers, but one fewer when they would take every one of the
// `processors` the process may use and the call's `files` (holding `bytes`
// of data) are small on average. The writing thread then has an entry to
// write every few microseconds, as much work as a worker's; without a
// processor of its own it waits behind the workers, and they wait for it
// (measured: 50,000 files of 0.1 to 8 KB on 15 processors, 15% faster with
// 14 workers than with 15). With bigger files it only copies their data,
// and every processor deflates. 0 stays 0: all work on the writing thread.
unsigned workersBesideWriter(unsigned asked, unsigned processors, std::uint64_t files, std::uint64_t bytes);

}  // namespace dzip_writer

#endif  // DZIP_SRC_CONTAINER_DEFLATE_WORKERS_H_
