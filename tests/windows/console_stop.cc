// Under Wine: runs a command line in this console, waits until a file in
// FOLDER whose name begins with PREFIX holds at least BYTES, then sends
// Ctrl-C to the console's processes (ignoring it itself) and exits with
// the command's exit code; 2 when the file never grew that large (the
// command is then stopped all the same), 3 when the command could not be
// started. For scripts/windows, run under script(1), which gives Wine the
// terminal a console needs:
//   console_stop FOLDER PREFIX BYTES COMMAND-LINE
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool grown(const std::wstring& folder, const std::wstring& prefix, unsigned long long bytes) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool large = false;
  do {
    large =
        large || (static_cast<unsigned long long>(found.nFileSizeHigh) << 32 | found.nFileSizeLow) >= bytes;
  } while (!large && FindNextFileW(search, &found));
  FindClose(search);
  return large;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fputs("usage: console_stop FOLDER PREFIX BYTES COMMAND-LINE\n", stderr);
    return 64;
  }
  const std::wstring folder = argv[1], prefix = argv[2];
  const unsigned long long bytes = std::wcstoull(argv[3], nullptr, 10);
  std::wstring line = argv[4];
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 3;
  CloseHandle(process.hThread);
  bool reached = false;
  for (int waited = 0; waited < 60000 && !reached; waited += 5) {
    if (WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0) break;
    reached = grown(folder, prefix, bytes);
  }
  // The Ctrl-C is for the command alone. (Ignored only from here: a child
  // started while it is ignored would inherit that.)
  SetConsoleCtrlHandler(nullptr, TRUE);
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return reached ? static_cast<int>(code) : 2;
}
