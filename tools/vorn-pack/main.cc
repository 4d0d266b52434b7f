// vorn-pack: builds one package through the vorn library.
#include <cstdio>
#include <string>
#include <thread>

#include "dzip/dzip.h"
#include "options.h"
#include "password.h"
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
  std::fprintf(stderr, "vorn-pack: %s\n", message.c_str());
  return 1;
}

// The library names the staged file; the user knows only the target.
std::string inTermsOfTarget(std::string reason, const std::string& staged, const std::string& target) {
  for (std::string::size_type at; !staged.empty() && (at = reason.find(staged)) != std::string::npos;)
    reason.replace(at, staged.size(), target);
  return reason;
}

// Builds the package at `path`; false with the library's reason in `error`.
bool writePackage(const Options& options, const std::string& path, const std::string& password,
                  std::string& error) {
  using nimbo_core_library::vorn::File;
  File package(File::Create, path);
  for (const std::string& item : options.items) package.insert(item);
  package.password(password);
  if (options.manifest) {
    File::Info& manifest = package.info();
    if (options.hasRegistryKey) manifest.registryKey(options.registryKey);
    for (const auto& pair : options.commands) manifest.addCommand(pair.first, pair.second);
    for (const auto& entry : options.entries) manifest[entry.first] = entry.second;
  }
  if (package.close()) return true;
  error = package.lastError();
  return false;
}

int run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) return usageError(error);
  if (options.help) return std::fputs(kHelp, stdout), 0;
  if (options.version) return std::printf("vorn-pack %s\n", VORN_VERSION_STRING), 0;

  std::string password;
  if (!readPassword(options, password, error)) return failure(error);

  const unsigned cores = std::thread::hardware_concurrency();
  dzip_set_threads(options.threads != 0 ? options.threads : (cores == 0 ? 1 : cores));

  StagedArchive staged(options.archive);
  if (!staged.reserved(error)) return failure(error);
  bool written;
  {
    ProgressLine progress(!options.quiet && vorn_platform::isTerminal(stderr));
    written = writePackage(options, staged.path(), password, error);
  }
  if (!written) return failure(inTermsOfTarget(error, staged.path(), options.archive));
  if (!staged.commit(error)) return failure(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
