// The process-wide number of deflate worker threads (dzip_set_threads()).
#ifndef DZIP_SRC_THREAD_SETTING_H_
#define DZIP_SRC_THREAD_SETTING_H_

namespace dzip_writer {

// 0 when all work stays on the thread calling dzip() (the default).
unsigned deflateWorkers();

}  // namespace dzip_writer

#endif  // DZIP_SRC_THREAD_SETTING_H_
