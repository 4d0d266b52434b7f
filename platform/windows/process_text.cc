#include "platform/process_text.h"

// <windows.h> first: <shellapi.h> builds on it.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include "windows/wide_text.h"

namespace vorn_platform {

namespace {

// `text` widened; bytes the code page does not know become U+FFFD rather
// than lose the rest of a message.
std::wstring widenForMessage(const std::string& text) {
  std::wstring wide;
  if (detail::widen(text, wide)) return wide;
  const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (needed <= 0) return std::wstring();
  wide.resize(static_cast<std::size_t>(needed));
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], needed);
  return wide;
}

// `wide` with each "\u{HEX}" that narrowForMessage() wrote for a character
// the code page lacks turned back into that character, for a console, which
// shows every character.
std::wstring unescapedForConsole(const std::wstring& wide) {
  std::wstring out;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide.compare(i, 3, L"\\u{") == 0) {
      const std::size_t close = wide.find(L'}', i + 3);
      unsigned long code = 0;
      bool hex = close != std::wstring::npos && close > i + 3 && close - (i + 3) <= 6;
      for (std::size_t j = i + 3; hex && j < close; ++j) {
        const wchar_t c = wide[j];
        const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
        hex = digit >= 0;
        code = code << 4 | static_cast<unsigned long>(digit);
      }
      if (hex && code > 0x7F && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        if (code >= 0x10000) {
          out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
          out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
          out += static_cast<wchar_t>(code);
        }
        i = close;
        continue;
      }
    }
    out += wide[i];
  }
  return out;
}

}  // namespace

bool commandLineArguments(int /*argc*/, char** /*argv*/, std::vector<std::string>& arguments,
                          Failure& failure) {
  arguments.clear();
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return failure.fail("the command line cannot be read");
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    std::string text;
    ok = detail::narrow(wide[i], text);
    if (ok)
      arguments.push_back(text);
    else
      failure.fail("'" + detail::narrowForMessage(wide[i]) +
                   "': the argument has characters that code page " + std::to_string(GetACP()) + " lacks");
  }
  LocalFree(wide);
  return ok;
}

Variable environmentVariable(const std::string& name, std::string& value) {
  std::wstring wideName;
  if (!detail::widen(name, wideName)) return Variable::kUnset;
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) return Variable::kUnset;
  std::wstring wide(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), &wide[0], needed);
  if (length >= needed) return Variable::kUnset;  // changed in between
  wide.resize(length);
  return detail::narrow(wide, value) ? Variable::kSet : Variable::kUnrepresentable;
}

void writeText(std::FILE* stream, const std::string& text) {
  std::fflush(stream);
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    // A console shows every character given as UTF-16, whatever its code page.
    const std::wstring wide = unescapedForConsole(widenForMessage(text));
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // Redirected: the console's code page, as the console's own programs
  // write; without a console, the ANSI code page the text is in.
  const UINT console = GetConsoleOutputCP();
  if (console != 0 && console != GetACP()) {
    const std::wstring wide = widenForMessage(text);
    const int needed = WideCharToMultiByte(console, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (needed > 0) {
      std::string converted(static_cast<std::size_t>(needed), '\0');
      WideCharToMultiByte(console, 0, wide.data(), static_cast<int>(wide.size()), &converted[0], needed,
                          nullptr, nullptr);
      std::fwrite(converted.data(), 1, converted.size(), stream);
      return;
    }
  }
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace vorn_platform
