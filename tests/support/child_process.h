// A child process to kill outright in the middle of its work: SIGKILL on
// POSIX, TerminateProcess() on Windows, neither of which lets it clean up.
#ifndef VORN_TESTS_SUPPORT_CHILD_PROCESS_H_
#define VORN_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#endif

namespace vorn_testing {

class ChildProcess {
 public:
#if defined(_WIN32)
  // Starts `program` (a Unix path of this build's, as CMake names it) with
  // `arguments`, none of which may hold a quotation mark.
  static ChildProcess started(const std::string& program, const std::vector<std::string>& arguments) {
    using Convert = wchar_t*(__cdecl*)(const char*);
    static const auto toDos = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name")));
    std::wstring path(program.begin(), program.end());
    if (toDos != nullptr) {
      if (wchar_t* dos = toDos(program.c_str())) {
        path = dos;
        HeapFree(GetProcessHeap(), 0, dos);
      }
    }
    std::wstring line = L"\"" + path + L"\"";
    for (const std::string& argument : arguments)
      line += L" \"" + std::wstring(argument.begin(), argument.end()) + L"\"";
    ChildProcess child;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(path.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
      CloseHandle(process.hThread);
      child.process_ = process.hProcess;
    }
    return child;
  }

  // Kills the child unless it has ended, then waits for it. True when it
  // was killed before its end.
  bool killAndWait() {
    if (process_ == nullptr) return false;
    const bool killed =
        WaitForSingleObject(process_, 0) == WAIT_TIMEOUT && TerminateProcess(process_, 137) != 0;
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
    return killed;
  }

  // Waits for the child to end by itself. True when it exited with 0.
  bool succeeds() {
    if (process_ == nullptr) return false;
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return code == 0;
  }

 private:
  HANDLE process_ = nullptr;
#else
  // Runs `body` in a forked child, which exits with its result.
  static ChildProcess forked(const std::function<int()>& body) {
    ChildProcess child;
    child.pid_ = ::fork();
    if (child.pid_ == 0) ::_exit(body());
    return child;
  }

  // Starts `program` with `arguments`.
  static ChildProcess started(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    ChildProcess child;
    child.pid_ = ::fork();
    if (child.pid_ == 0) {
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    return child;
  }

  // Sends SIGKILL, then waits for the child. True when it was killed before
  // its end.
  bool killAndWait() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status);
  }

  // Waits for the child to end by itself. True when it exited with 0.
  bool succeeds() {
    if (pid_ <= 0) return false;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
#endif
};

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_CHILD_PROCESS_H_
