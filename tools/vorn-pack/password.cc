#include "password.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vorn_pack {

namespace {

void dropLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool fromFile(const std::string& file, std::string& password, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": " + std::strerror(errno);
    return false;
  }
  std::getline(in, password);
  if (in.bad()) {
    error = file + ": cannot read the password";
    return false;
  }
  dropLineEnd(password);
  return true;
}

// The outcome of asking twice on `device`.
bool bothAnswersAgree(bool asked, const std::string& password, const std::string& again, const char* device,
                      std::string& error) {
  if (!asked) {
    error = std::string(device) + ": no password was entered";
    return false;
  }
  if (password != again) {
    error = "the two passwords differ";
    return false;
  }
  return true;
}

#if defined(_WIN32)
// Asks on the console with echo off; the console mode is restored.
bool askOnce(HANDLE in, HANDLE out, const char* prompt, std::string& answer) {
  DWORD written = 0;
  WriteConsoleA(out, prompt, static_cast<DWORD>(std::strlen(prompt)), &written, nullptr);
  DWORD saved = 0;
  const bool isConsole = GetConsoleMode(in, &saved) != 0;
  if (isConsole) SetConsoleMode(in, (saved | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  answer.clear();
  bool gotLine = false;
  char c;
  DWORD got = 0;
  while (ReadFile(in, &c, 1, &got, nullptr) && got == 1) {
    if (c == '\n') {
      gotLine = true;
      break;
    }
    answer += c;
  }
  if (isConsole) SetConsoleMode(in, saved);
  WriteConsoleA(out, "\r\n", 2, &written, nullptr);
  dropLineEnd(answer);
  return gotLine || !answer.empty();
}

bool fromTerminal(std::string& password, std::string& error) {
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    error = "CONIN$: no console to ask for the password on";
    return false;
  }
  std::string again;
  const bool asked = askOnce(in, out, "Password: ", password) && askOnce(in, out, "Repeat password: ", again);
  CloseHandle(in);
  CloseHandle(out);
  return bothAnswersAgree(asked, password, again, "CONIN$", error);
}
#else
// Asks on the controlling terminal with echo off; the terminal is restored
// whatever happens.
bool askOnce(int tty, const char* prompt, std::string& answer) {
  if (::write(tty, prompt, std::strlen(prompt)) < 0) return false;
  termios saved{};
  const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
  if (isTerminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  answer.clear();
  char c;
  bool gotLine = false;
  ssize_t got;
  while ((got = ::read(tty, &c, 1)) == 1) {
    if (c == '\n') {
      gotLine = true;
      break;
    }
    answer += c;
  }
  if (isTerminal) ::tcsetattr(tty, TCSAFLUSH, &saved);
  dropLineEnd(answer);
  return gotLine || !answer.empty();
}

bool fromTerminal(std::string& password, std::string& error) {
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) {
    error = "/dev/tty: no terminal to ask for the password on";
    return false;
  }
  std::string again;
  const bool asked = askOnce(tty, "Password: ", password) && askOnce(tty, "Repeat password: ", again);
  ::close(tty);
  return bothAnswersAgree(asked, password, again, "/dev/tty", error);
}

#endif

}  // namespace

bool readPassword(const Options& options, std::string& password, std::string& error) {
  password.clear();
  switch (options.passwordSource) {
    case PasswordSource::kNone:
      return true;
    case PasswordSource::kFile:
      if (!fromFile(options.passwordArgument, password, error)) return false;
      if (password.empty()) error = options.passwordArgument + ": the password on its first line is empty";
      break;
    case PasswordSource::kEnvironment: {
      const char* value = std::getenv(options.passwordArgument.c_str());
      if (value == nullptr) {
        error = "$" + options.passwordArgument + ": the environment variable is not set";
        return false;
      }
      password = value;
      if (password.empty()) error = "$" + options.passwordArgument + ": the password is empty";
      break;
    }
    case PasswordSource::kTerminal:
      if (!fromTerminal(password, error)) return false;
      if (password.empty()) error = "the password is empty";
      break;
  }
  return error.empty();
}

}  // namespace vorn_pack
