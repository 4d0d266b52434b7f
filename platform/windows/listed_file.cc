#include "platform/listed_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/error_text.h"
#include "windows/handle_status.h"

namespace vorn_platform {

namespace {

// What is open in `file`, when it is the regular file `listed`: kOpened.
// `reparse` gets whether it is a reparse point of another kind than a link.
ListedFileOpen check(HANDLE file, const FileIdentity& listed, bool followLink, bool& reparse) {
  FileStatus now;
  DWORD attributes = 0;
  if (!describeHandle(file, nullptr, now, attributes)) return ListedFileOpen::kFailed;
  reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (reparse && !followLink && isNameSurrogate(file)) return ListedFileOpen::kReplaced;
  if (now.kind != FileKind::kRegularFile || !(now.identity == listed)) return ListedFileOpen::kReplaced;
  return ListedFileOpen::kOpened;
}

}  // namespace

ListedFileOpen openListedFile(const std::string& path, const FileIdentity& listed, bool followLink,
                              std::FILE** stream) {
  // Opening never waits on Windows; a handle is not inherited by programs
  // started later unless asked for.
  HANDLE file = openHandle(path, GENERIC_READ, !followLink);
  if (file == INVALID_HANDLE_VALUE) {
    setErrnoFromLastError();
    return ListedFileOpen::kFailed;
  }
  bool reparse = false;
  ListedFileOpen outcome = check(file, listed, followLink, reparse);
  if (outcome == ListedFileOpen::kOpened && reparse && !followLink) {
    // A cloud or deduplicated file: its data comes through the file itself,
    // not through the reparse point that was opened.
    CloseHandle(file);
    file = openHandle(path, GENERIC_READ, false);
    if (file == INVALID_HANDLE_VALUE) {
      setErrnoFromLastError();
      return ListedFileOpen::kFailed;
    }
    outcome = check(file, listed, true, reparse);
  }
  if (outcome != ListedFileOpen::kOpened) {
    const int saved = errno;
    CloseHandle(file);
    errno = saved;
    return outcome;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    errno = EMFILE;
    return ListedFileOpen::kFailed;
  }
  *stream = ::_fdopen(fd, "rb");
  if (*stream != nullptr) return ListedFileOpen::kOpened;
  const int saved = errno;
  ::_close(fd);
  errno = saved;
  return ListedFileOpen::kFailed;
}

ListedFileOpen readListedFile(const std::string& path, const FileIdentity& listed, bool followLink,
                              unsigned char* data, std::size_t capacity, std::size_t /*enough*/,
                              std::size_t& got, FileStatus& after) {
  got = 0;
  std::FILE* stream = nullptr;
  const ListedFileOpen outcome = openListedFile(path, listed, followLink, &stream);
  if (outcome != ListedFileOpen::kOpened) return outcome;
  std::setvbuf(stream, nullptr, _IONBF, 0);
  // As on POSIX, up to the capacity at once: a regular file's read stops
  // at its end and never waits; past `enough` the look after the read
  // tells the rest.
  got = std::fread(data, 1, capacity, stream);
  const bool readFailed = std::ferror(stream) != 0;
  if (readFailed) errno = lastReadError();  // a region another program locked: in use
  const bool ok = !readFailed && statusOfOpenFile(stream, after);
  const int saved = errno;
  std::fclose(stream);
  errno = saved;
  return ok ? ListedFileOpen::kOpened : ListedFileOpen::kFailed;
}

bool statusOfOpenFile(std::FILE* stream, FileStatus& status) {
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  if (file == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  // The volume is not asked (see the header): what is open is the file that
  // openListedFile() checked, on the volume it checked.
  const std::uint64_t notAsked = 0;
  DWORD attributes = 0;
  return describeHandle(file, &notAsked, status, attributes);
}

}  // namespace vorn_platform
