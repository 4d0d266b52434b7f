#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

#include <cstring>
#include <mutex>

namespace vorn_platform {

namespace {

// The console mode to restore while a line is read without echo, for
// restoreEcho() on another thread (the console control handler's). Never
// destroyed: a console event may come during static destruction.
struct EchoOff {
  std::mutex lock;
  bool active = false;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD saved = 0;
};

EchoOff& echoOff() {
  static EchoOff* const state = new EchoOff;
  return *state;
}

}  // namespace

bool isTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

int terminalColumns(std::FILE* stream) {
  const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

struct Terminal::Device {
  HANDLE in;
  HANDLE out;
};

Terminal::Terminal() {
  HANDLE in = CreateFileA(deviceName(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          0, nullptr);
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE) {
    device_.reset(new Device{in, out});
    return;
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
}

Terminal::~Terminal() {
  if (!device_) return;
  CloseHandle(device_->in);
  CloseHandle(device_->out);
}

const char* Terminal::deviceName() { return "CONIN$"; }
const char* Terminal::kind() { return "console"; }

bool Terminal::readLineWithoutEcho(const char* prompt, std::string& line) {
  line.clear();
  DWORD written = 0;
  WriteConsoleA(device_->out, prompt, static_cast<DWORD>(std::strlen(prompt)), &written, nullptr);
  // Line input with echo off; the console mode is restored afterwards, and
  // the line end the user typed is shown then.
  DWORD saved = 0;
  const bool isConsole = GetConsoleMode(device_->in, &saved) != 0;
  EchoOff& state = echoOff();
  if (isConsole) {
    std::lock_guard<std::mutex> guard(state.lock);
    state.active = true;
    state.in = device_->in;
    state.out = device_->out;
    state.saved = saved;
    SetConsoleMode(device_->in, (saved | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  bool gotLine = false;
  char c;
  DWORD got = 0;
  while (ReadFile(device_->in, &c, 1, &got, nullptr) && got == 1) {
    if (c == '\n') {
      gotLine = true;
      break;
    }
    line += c;
  }
  if (isConsole) {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.active) return false;  // restoreEcho() came first, for a stop request
    state.active = false;
    SetConsoleMode(device_->in, saved);
  }
  WriteConsoleA(device_->out, "\r\n", 2, &written, nullptr);
  return gotLine;
}

void Terminal::restoreEcho() {
  EchoOff& state = echoOff();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.active) return;
  state.active = false;
  SetConsoleMode(state.in, state.saved);
  DWORD written = 0;
  WriteConsoleW(state.out, L"\r\n", 2, &written, nullptr);
}

}  // namespace vorn_platform
