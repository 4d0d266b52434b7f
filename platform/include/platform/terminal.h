// The terminal the user sits at: whether a stream goes to one, and reading
// an answer from it that must not show.
#ifndef VORN_PLATFORM_TERMINAL_H_
#define VORN_PLATFORM_TERMINAL_H_

#include <cstdio>
#include <memory>
#include <string>

namespace vorn_platform {

// True when `stream` is connected to a terminal or console.
bool isTerminal(std::FILE* stream);

// The width in columns of the terminal or console `stream` is connected to,
// or 0 when it is none or does not say.
int terminalColumns(std::FILE* stream);

// The process's controlling terminal (/dev/tty) on POSIX, the console
// (CONIN$ and CONOUT$) on Windows, whatever the standard streams are
// redirected to. Opened by the constructor; closed by the destructor.
class Terminal {
 public:
  Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal();

  // False when the process has no terminal.
  bool isOpen() const { return device_ != nullptr; }

  // Writes `prompt`, then reads what is typed up to the end of the line with
  // echo off; the echo is restored before it returns, and the user's line end
  // is echoed. `line` gets the bytes before the '\n'. Returns whether the
  // line end was read (false at the end of input, or when the prompt could not
  // be written).
  bool readLineWithoutEcho(const char* prompt, std::string& line);

  // Restores the echo of the readLineWithoutEcho() that is waiting for a
  // line now on another thread, if any, and ends the line of its prompt:
  // for a stop request handled while the user is asked, as the process then
  // ends without returning from the read.
  static void restoreEcho();

  // What the user knows the terminal by, for messages: its device name
  // ("/dev/tty", "CONIN$") and what it is ("terminal", "console").
  static const char* deviceName();
  static const char* kind();

 private:
  struct Device;
  std::unique_ptr<Device> device_;
};

}  // namespace vorn_platform

#endif  // VORN_PLATFORM_TERMINAL_H_
