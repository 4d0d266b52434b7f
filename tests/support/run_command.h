// Running an independent reader (7z, bsdtar, python3) and reading its output.
//
// The readers are the Linux programs on both builds. Under Wine, which starts
// a Unix program but gives no handle to wait on and no pipes to it, the
// command line runs in the Unix /bin/sh from a small script that leaves the
// output and then the exit status in files, which the test waits for; Windows
// paths in it are handed over as the Unix paths Wine maps them to.
#ifndef VORN_TESTS_SUPPORT_RUN_COMMAND_H_
#define VORN_TESTS_SUPPORT_RUN_COMMAND_H_

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#else
#include <sys/wait.h>
#endif

namespace vorn_testing {

struct CommandResult {
  int status = -1;     // exit status, or -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

#if defined(_WIN32)

namespace detail {

inline std::wstring wideFromCodePage(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
  if (needed > 0) MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], needed);
  return wide;
}

inline std::string utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
  if (needed > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &text[0], needed, nullptr, nullptr);
  return text;
}

inline bool isWindowsPath(const std::string& text) {
  return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
         (text[2] == '\\' || text[2] == '/');
}

// Wine's own export: the Unix path of a Windows one, as UTF-8. Wine maps
// only paths whose folders exist; for one to be made by the command (mkdir
// -p, a redirection), the part that exists is mapped and the rest joined
// to it with '/'.
inline std::string unixPathOf(const std::wstring& path) {
  using Convert = char*(__cdecl*)(const wchar_t*);
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (convert == nullptr) return utf8FromWide(path);  // not under Wine: nothing to map
  if (char* found = convert(path.c_str())) {
    const std::string unix = found;
    HeapFree(GetProcessHeap(), 0, found);
    return unix;
  }
  const std::wstring::size_type separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos || separator < 3) return utf8FromWide(path);
  return unixPathOf(path.substr(0, separator)) + "/" + utf8FromWide(path.substr(separator + 1));
}

// The prefix Wine runs in, for a nested `wine` (Wine puts C: at
// PREFIX/dosdevices/c:).
inline std::string winePrefix() {
  std::string drive = unixPathOf(L"C:\\");
  const std::string::size_type at = drive.rfind("/dosdevices/");
  return at == std::string::npos ? std::string() : drive.substr(0, at);
}

}  // namespace detail

// The text for /bin/sh: in single quotes, in UTF-8 (from the code page), and
// a Windows path (drive letter, colon, separator) as its Unix path.
inline std::string shellQuoted(const std::string& text) {
  const std::wstring wide = detail::wideFromCodePage(CP_ACP, text);
  const std::string unix =
      detail::isWindowsPath(text) ? detail::unixPathOf(wide) : detail::utf8FromWide(wide);
  std::string out = "'";
  for (char c : unix) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// `utf8` in single quotes for /bin/sh, taken as the UTF-8 it is.
inline std::string shellQuotedUtf8(const std::string& utf8) {
  std::string out = "'";
  for (char c : utf8) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  wchar_t temporary[MAX_PATH + 2];
  if (GetTempPathW(MAX_PATH + 2, temporary) == 0) return result;
  std::random_device random;
  const std::wstring folder = std::wstring(temporary) + L"vorn-command-" + std::to_wstring(random());
  if (!CreateDirectoryW(folder.c_str(), nullptr)) return result;
  wchar_t here[MAX_PATH + 2];
  const DWORD hereLength = GetCurrentDirectoryW(MAX_PATH + 2, here);
  const std::string unixFolder = detail::unixPathOf(folder);
  const auto quoted = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  {
    std::ofstream script(std::filesystem::path(folder + L"\\command.sh"), std::ios::binary);
    script << "PATH=/usr/local/bin:/usr/bin:/bin; export PATH\n"
           << "WINEDEBUG=-all; WINEPREFIX=" << quoted(detail::winePrefix())
           << "; export WINEDEBUG WINEPREFIX\n";
    if (hereLength > 0 && hereLength < MAX_PATH + 2)
      script << "cd " << quoted(detail::unixPathOf(std::wstring(here, hereLength))) << " 2>/dev/null\n";
    script << "{\n"
           << command << "\n} >" << quoted(unixFolder + "/output") << " 2>&1 </dev/null\n"
           << "echo $? >" << quoted(unixFolder + "/status.part") << "\n"
           << "mv " << quoted(unixFolder + "/status.part") << " " << quoted(unixFolder + "/status") << "\n";
  }
  std::wstring line = L"/bin/sh \"" + detail::wideFromCodePage(CP_UTF8, unixFolder) + L"/command.sh\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    // Waits for the status file, ten minutes at the most (a hung reader).
    const std::wstring status = folder + L"\\status";
    for (int waited = 0; waited < 600000 && GetFileAttributesW(status.c_str()) == INVALID_FILE_ATTRIBUTES;
         waited += 2)
      Sleep(2);
    std::ifstream statusFile{std::filesystem::path(status)};
    int code = -1;
    if (statusFile >> code) result.status = code;
    std::ifstream output(std::filesystem::path(folder + L"\\output"), std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>());
  }
  for (const wchar_t* name : {L"\\command.sh", L"\\output", L"\\status", L"\\status.part"})
    DeleteFileW((folder + name).c_str());
  RemoveDirectoryW(folder.c_str());
  return result;
}

#else

// The text in single quotes for /bin/sh, with quotes inside escaped.
inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// `utf8` in single quotes for /bin/sh, taken as the UTF-8 it is (names are
// bytes here).
inline std::string shellQuotedUtf8(const std::string& utf8) { return shellQuoted(utf8); }

// The command reads nothing from the test's own standard input: a reader
// that would stop to ask for a password (7z on an encrypted archive given
// none) gets end of file at once, as it does under Wine, rather than wait
// on whatever the suite was started from.
inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = ::popen(("{\n" + command + "\n} </dev/null 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

#endif

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_RUN_COMMAND_H_
