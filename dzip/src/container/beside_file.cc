#include "container/beside_file.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <set>

#include "platform/file_system.h"
#include "platform/open_file.h"

namespace dzip_writer {

namespace {

// The working files of every dzip() call running in the process. A file is
// created and listed, or renamed or removed and unlisted, under the lock, so
// that shutDownWorkingFiles() sees each one either before it exists or
// until it is gone. Never destroyed: a call may run during static
// destruction.
struct WorkingFiles {
  std::mutex lock;
  std::set<std::string> names;
  bool shutDown = false;
};

WorkingFiles& workingFiles() {
  static WorkingFiles* const files = new WorkingFiles;
  return *files;
}

}  // namespace

std::FILE* BesideFile::create(const std::string& archive) {
  discard();
  WorkingFiles& files = workingFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  if (files.shutDown) {
    errno = ECANCELED;
    return nullptr;
  }
  if (!file_.create(archive, vorn_platform::NewFilePermissions::kDefault)) return nullptr;
  std::FILE* stream = vorn_platform::openFile(file_.path(), "wb");
  if (stream == nullptr) {
    file_.remove();
    return nullptr;
  }
  try {
    files.names.insert(file_.path());
  } catch (const std::bad_alloc&) {
    std::fclose(stream);
    file_.remove();
    errno = ENOMEM;
    return nullptr;
  }
  return stream;
}

bool BesideFile::replace(const std::string& archive, bool nothingToKeep) {
  WorkingFiles& files = workingFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  if (files.shutDown) {
    file_.remove();  // already removed by the shutdown; lets the hold go
    errno = ECANCELED;
    return false;
  }
  const std::string name = file_.path();
  const bool replaced = file_.moveOver(archive, nothingToKeep);
  const int saved = errno;
  if (!replaced) file_.remove();
  files.names.erase(name);
  errno = saved;
  return replaced;
}

void BesideFile::discard() {
  if (file_.path().empty()) return;
  WorkingFiles& files = workingFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  files.names.erase(file_.path());
  file_.remove();
}

void shutDownWorkingFiles() {
  WorkingFiles& files = workingFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  files.shutDown = true;
  for (const std::string& name : files.names) vorn_platform::deleteFile(name);
  files.names.clear();
}

bool unlessShutDown(const std::function<bool()>& step) {
  WorkingFiles& files = workingFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  if (files.shutDown) {
    errno = ECANCELED;
    return false;
  }
  return step();
}

}  // namespace dzip_writer
