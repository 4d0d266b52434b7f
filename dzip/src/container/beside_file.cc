#include "container/beside_file.h"

#include "platform/unique_file.h"

namespace dzip_writer {

std::FILE* createBeside(const std::string& path, std::string& temporary) {
  std::FILE* file = nullptr;
  temporary = vorn_platform::createUniqueFileBeside(path, ".dzip-", 6, ".part",
                                                    vorn_platform::NewFilePermissions::kDefault, &file);
  return file;
}

}  // namespace dzip_writer
