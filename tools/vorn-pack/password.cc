#include "password.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/open_file.h"
#include "platform/printable_text.h"
#include "platform/process_text.h"
#include "platform/terminal.h"

namespace vorn_pack {

namespace {

// A password file is read up to its first line end, and never further than
// this: it may be a device that never ends (/dev/zero).
constexpr std::size_t kMostRead = 64 << 10;

// 7-Zip cannot open packages with a longer password (bsdtar can).
constexpr std::size_t kLongestPassword = 99;

void dropLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool fromFile(const std::string& file, std::string& password, Failure& error) {
  // "-": standard input, read as far as the file would be and left open.
  const bool standardInput = file == "-";
  std::FILE* in = standardInput ? stdin : vorn_platform::openFile(file, "rb");  // wide on Windows
  if (in == nullptr) {
    error.fail(vorn_platform::printableText(file) +
               ": cannot open the password file: " + std::strerror(errno));
    return false;
  }
  int c = 0;
  while (password.size() < kMostRead && (c = std::getc(in)) != EOF && c != '\n')
    password += static_cast<char>(c);
  const bool failed = std::ferror(in) != 0;
  if (!standardInput) std::fclose(in);
  if (failed) {
    error.fail((standardInput ? std::string("standard input") : vorn_platform::printableText(file)) +
               ": cannot read the password");
    return false;
  }
  dropLineEnd(password);
  return true;
}

// The outcome of asking twice on `device`.
bool bothAnswersAgree(bool asked, const std::string& password, const std::string& again, const char* device,
                      Failure& error) {
  if (!asked) {
    error.fail(std::string(device) + ": no password was entered");
    return false;
  }
  if (password != again) {
    error.fail("the two passwords differ");
    return false;
  }
  return true;
}

// Asks once on the terminal, with echo off. True when an answer came, even
// one cut short by the end of input.
bool askOnce(vorn_platform::Terminal& terminal, const char* prompt, std::string& answer) {
  const bool gotLine = terminal.readLineWithoutEcho(prompt, answer);
  dropLineEnd(answer);
  return gotLine || !answer.empty();
}

bool fromTerminal(std::string& password, Failure& error) {
  using vorn_platform::Terminal;
  Terminal terminal;
  if (!terminal.isOpen()) {
    error.fail(std::string(Terminal::deviceName()) + ": no " + Terminal::kind() +
               " to ask for the password on");
    return false;
  }
  std::string again;
  const bool asked =
      askOnce(terminal, "Password: ", password) && askOnce(terminal, "Repeat password: ", again);
  return bothAnswersAgree(asked, password, again, Terminal::deviceName(), error);
}

// Why `password` cannot be used, in words that follow "the password", or
// null when it can.
const char* refusal(const std::string& password) {
  if (password.empty()) return "is empty";
  if (password.find('\0') != std::string::npos) return "holds a NUL byte";
  if (password.size() > kLongestPassword)
    return "is longer than 99 bytes, and 7-Zip cannot open packages with such a password";
  return nullptr;
}

}  // namespace

bool readPassword(const Options& options, std::string& password, Failure& error) {
  password.clear();
  std::string whose;  // the password's source, for messages
  switch (options.passwordSource) {
    case PasswordSource::kNone:
      return true;
    case PasswordSource::kFile:
      if (!fromFile(options.passwordArgument, password, error)) return false;
      whose = (options.passwordArgument == "-" ? std::string("standard input")
                                               : vorn_platform::printableText(options.passwordArgument)) +
              ": the password on its first line";
      break;
    case PasswordSource::kEnvironment:
      switch (vorn_platform::environmentVariable(options.passwordArgument, password)) {
        case vorn_platform::Variable::kUnset:
          error.fail("$" + vorn_platform::printableText(options.passwordArgument) +
                     ": the environment variable is not set");
          return false;
        case vorn_platform::Variable::kUnrepresentable:
          error.fail("$" + vorn_platform::printableText(options.passwordArgument) +
                     ": the password has characters that the code page lacks");
          return false;
        case vorn_platform::Variable::kSet:
          break;
      }
      whose = "$" + vorn_platform::printableText(options.passwordArgument) + ": the password";
      break;
    case PasswordSource::kTerminal:
      if (!fromTerminal(password, error)) return false;
      whose = "the password";
      break;
  }
  if (const char* why = refusal(password)) {
    error.fail(whose + " " + why);
    return false;
  }
  return true;
}

}  // namespace vorn_pack
