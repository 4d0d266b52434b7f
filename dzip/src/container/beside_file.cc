#include "container/beside_file.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <set>

#include "platform/file_system.h"
#include "platform/unique_file.h"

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
  std::FILE* file = nullptr;
  const std::string name = vorn_platform::createUniqueFileBeside(
      archive, ".dzip-", 6, ".part", vorn_platform::NewFilePermissions::kDefault, &file);
  if (file == nullptr) return nullptr;
  try {
    files.names.insert(name);
    name_ = name;
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    vorn_platform::deleteFile(name);
    errno = ENOMEM;
    return nullptr;
  }
  return file;
}

bool BesideFile::replace(const std::string& archive, bool nothingToKeep) {
  WorkingFiles& files = workingFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  if (files.shutDown) {
    name_.clear();  // removed by the shutdown
    errno = ECANCELED;
    return false;
  }
  const bool replaced = nothingToKeep ? vorn_platform::replaceWorkingFile(name_, archive)
                                      : vorn_platform::replaceFile(name_, archive);
  const int saved = errno;
  if (!replaced) vorn_platform::deleteFile(name_);
  files.names.erase(name_);
  name_.clear();
  errno = saved;
  return replaced;
}

void BesideFile::discard() {
  if (name_.empty()) return;
  WorkingFiles& files = workingFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  if (!files.shutDown) {
    const int saved = errno;
    vorn_platform::deleteFile(name_);
    files.names.erase(name_);
    errno = saved;
  }
  name_.clear();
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
