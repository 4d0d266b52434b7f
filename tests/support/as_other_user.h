// Running part of a test as an unprivileged user, so that permissions hold
// even when the suite runs as root (as CI does).
#ifndef VORN_TESTS_SUPPORT_AS_OTHER_USER_H_
#define VORN_TESTS_SUPPORT_AS_OTHER_USER_H_

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace vorn_testing {

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process: as the user nobody when this process is
// root (after giving `tree` to nobody), as this user otherwise. Returns the
// child's exit status: `body`'s result, or -1 when it did not exit.
inline int runUnprivileged(const std::filesystem::path& tree, const std::function<int()>& body) {
  const bool root = ::geteuid() == 0;
  if (root) {
    ::chown(tree.c_str(), kNobody, kNobody);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree))
      ::lchown(entry.path().c_str(), kNobody, kNobody);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vorn_testing

#endif  // VORN_TESTS_SUPPORT_AS_OTHER_USER_H_
