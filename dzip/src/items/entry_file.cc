#include "items/entry_file.h"

#include <cerrno>

#include "platform/error_text.h"
#include "platform/listed_file.h"

namespace dzip_writer {

std::FILE* openEntryFile(const Entry& entry, std::string& why) {
  std::FILE* file = nullptr;
  switch (vorn_platform::openListedFile(entry.source(), entry.status.identity, entry.followLink, &file)) {
    case vorn_platform::ListedFileOpen::kOpened:
      return file;
    case vorn_platform::ListedFileOpen::kReplaced:
      why = "it was replaced after it was listed";
      return nullptr;
    case vorn_platform::ListedFileOpen::kFailed:
      break;
  }
  why.clear();  // errno tells
  return nullptr;
}

bool unchangedSinceResolved(std::FILE* file, const Entry& entry, std::string& why) {
  vorn_platform::FileStatus now;
  if (!vorn_platform::statusOfOpenFile(file, now)) {
    why = vorn_platform::errorText(errno);
    return false;
  }
  if (now.size > entry.status.size)
    why = "the file grew while it was being packed";
  else if (now.size < entry.status.size)
    why = "the file shrank while it was being packed";
  else if (now.changed != entry.status.changed)
    why = "the file was changed while it was being packed";
  else
    return true;
  return false;
}

}  // namespace dzip_writer
