// A file that this test program holds as another program on Windows holds
// a document it has open: shared with no one. Windows only.
#ifndef VORN_TESTS_SUPPORT_HELD_FILE_H_
#define VORN_TESTS_SUPPORT_HELD_FILE_H_

#if defined(_WIN32)
#include <windows.h>

#include <string>

namespace vorn_testing {

class HeldFile {
 public:
  // Holds the existing file `path` (ANSI code page text) until destroyed;
  // held() says whether that worked.
  explicit HeldFile(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace vorn_testing

#endif  // defined(_WIN32)

#endif  // VORN_TESTS_SUPPORT_HELD_FILE_H_
