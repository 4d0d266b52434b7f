#include "items/entry_file.h"

#include <cerrno>

#include "platform/error_text.h"
#include "platform/listed_file.h"

namespace dzip_writer {

std::FILE* openEntryFile(const Entry& entry, std::string& why) {
  std::FILE* file = nullptr;
  switch (vorn_platform::openListedFile(entry.source, entry.status.identity, entry.followLink, &file)) {
    case vorn_platform::ListedFileOpen::kOpened:
      return file;
    case vorn_platform::ListedFileOpen::kReplaced:
      why = "it was replaced after it was listed";
      return nullptr;
    case vorn_platform::ListedFileOpen::kFailed:
      break;
  }
  why = vorn_platform::errorText(errno);
  return nullptr;
}

}  // namespace dzip_writer
