#include "password.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/open_file.h"
#include "platform/process_text.h"
#include "platform/terminal.h"

namespace vorn_pack {

namespace {

void dropLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

bool fromFile(const std::string& file, std::string& password, std::string& error) {
  std::ifstream in(vorn_platform::filesystemPath(file), std::ios::binary);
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

// Asks once on the terminal, with echo off. True when an answer came, even
// one cut short by the end of input.
bool askOnce(vorn_platform::Terminal& terminal, const char* prompt, std::string& answer) {
  const bool gotLine = terminal.readLineWithoutEcho(prompt, answer);
  dropLineEnd(answer);
  return gotLine || !answer.empty();
}

bool fromTerminal(std::string& password, std::string& error) {
  using vorn_platform::Terminal;
  Terminal terminal;
  if (!terminal.isOpen()) {
    error = std::string(Terminal::deviceName()) + ": no " + Terminal::kind() + " to ask for the password on";
    return false;
  }
  std::string again;
  const bool asked =
      askOnce(terminal, "Password: ", password) && askOnce(terminal, "Repeat password: ", again);
  return bothAnswersAgree(asked, password, again, Terminal::deviceName(), error);
}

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
    case PasswordSource::kEnvironment:
      switch (vorn_platform::environmentVariable(options.passwordArgument, password)) {
        case vorn_platform::Variable::kUnset:
          error = "$" + options.passwordArgument + ": the environment variable is not set";
          return false;
        case vorn_platform::Variable::kUnrepresentable:
          error = "$" + options.passwordArgument + ": the password has characters that the code page lacks";
          return false;
        case vorn_platform::Variable::kSet:
          break;
      }
      if (password.empty()) error = "$" + options.passwordArgument + ": the password is empty";
      break;
    case PasswordSource::kTerminal:
      if (!fromTerminal(password, error)) return false;
      if (password.empty()) error = "the password is empty";
      break;
  }
  return error.empty();
}

}  // namespace vorn_pack
