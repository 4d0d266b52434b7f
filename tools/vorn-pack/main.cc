// vorn-pack: builds one package through the vorn library.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "dzip/dzip.h"
#include "options.h"
#include "password.h"
#include "platform/stop_requests.h"
#include "platform/terminal.h"
#include "progress_line.h"
#include "staged_archive.h"
#include "vorn/version.h"
#include "vorn/vorn.h"

namespace {

using namespace vorn_pack;

int usageError(const std::string& error) {
  std::fprintf(stderr, "vorn-pack: %s\n%sTry 'vorn-pack --help' for more.\n", error.c_str(), kUsage);
  return 2;
}

int failure(const std::string& message) {
  // The failure is what happened, unless a stop request came first.
  vorn_platform::holdOffStopRequests();
  std::fprintf(stderr, "vorn-pack: %s\n", message.c_str());
  return 1;
}

// The ARCHIVE operand, once the command line is read, for the stop message.
std::atomic<const char*> archiveName{nullptr};

// A stop request (SIGINT, SIGTERM, SIGHUP; Ctrl-C and console events on
// Windows), handled on a thread of its own while the run goes on: the
// terminal gets its echo back, the writer's working files and the staged
// package go, and the process then ends with 128 + the signal number. Until
// the run holds stop requests off, ARCHIVE is untouched.
void onStop(int /*number*/, const char* what) {
  vorn_platform::Terminal::restoreEcho();
  dzip_shutdown();
  StagedArchive::removeForStop();
  if (vorn_platform::isTerminal(stderr)) std::fputs("\r\033[K", stderr);  // over a progress line
  const char* archive = archiveName.load();
  if (archive != nullptr)
    std::fprintf(stderr, "vorn-pack: stopped by %s; %s is left as it was\n", what, archive);
  else
    std::fprintf(stderr, "vorn-pack: stopped by %s\n", what);
}

// The writer names the staged file; the user knows only the target.
std::string inTermsOfTarget(std::string reason, const std::string& staged, const std::string& target) {
  for (std::string::size_type at; !staged.empty() && (at = reason.find(staged)) != std::string::npos;)
    reason.replace(at, staged.size(), target);
  return reason;
}

bool writePackage(const Options& options, const std::string& path, const std::string& password) {
  using nimbo_core_library::vorn::File;
  File package(File::Create, path);
  for (const std::string& item : options.items) package.insert(item);
  package.password(password);
  if (options.manifest) {
    File::Info& manifest = package.info();
    for (const ManifestOption& option : options.manifestOptions) {
      switch (option.kind) {
        case ManifestOption::Kind::kRegistryKey:
          manifest.registryKey(option.first);
          break;
        case ManifestOption::Kind::kCommand:
          manifest.addCommand(option.first, option.second);
          break;
        case ManifestOption::Kind::kSet:
          manifest[option.first] = option.second;
          break;
      }
    }
  }
  return package.close();
}

int run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) return usageError(error);
  if (options.help) return std::fputs(kHelp, stdout), 0;
  if (options.version) return std::printf("vorn-pack %s\n", VORN_VERSION_STRING), 0;
  archiveName = options.archive.c_str();  // every return from here on holds stop requests off

  for (const std::string& item : options.items)
    if (item.find('"') != std::string::npos)
      return failure(item + ": a file name holding a quotation mark cannot be packed");
  std::error_code ignored;
  if (std::filesystem::is_directory(options.archive, ignored))
    return failure(options.archive + ": is a directory");
  if (!mayReplace(options.archive, error)) return failure(error);

  std::string password;
  if (!readPassword(options, password, error)) return failure(error);

  const unsigned cores = std::thread::hardware_concurrency();
  dzip_set_threads(options.threads != 0 ? options.threads : (cores == 0 ? 1 : cores));

  StagedArchive staged(options.archive);
  if (!staged.reserved(error)) return failure(error);
  bool written;
  {
    ProgressLine progress(!options.quiet && vorn_platform::isTerminal(stderr));
    written = writePackage(options, staged.path(), password);
  }
  if (!written) {
    std::string reason = inTermsOfTarget(dzip_last_error(), staged.path(), options.archive);
    if (reason.empty()) reason = options.archive + ": the package could not be written";
    return failure(reason);
  }
  vorn_platform::holdOffStopRequests();  // from here the run ends as it will
  if (!staged.commit(error)) return failure(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts. Without it, the signals end the run as they
  // always do.
  vorn_platform::takeStopRequests(onStop);
  return run(argc, argv);
}
