// vorn-pack: builds one package through the vorn library.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "dzip/dzip.h"
#include "options.h"
#include "password.h"
#include "platform/processors.h"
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
    if (options.hasRegistryKey) manifest.registryKey(options.registryKey);
    for (const auto& pair : options.commands) manifest.addCommand(pair.first, pair.second);
    for (const auto& entry : options.entries) manifest[entry.first] = entry.second;
  }
  return package.close();
}

int run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) return usageError(error);
  if (options.help) return std::fputs(kHelp, stdout), 0;
  if (options.version) return std::printf("vorn-pack %s\n", VORN_VERSION_STRING), 0;

  for (const std::string& item : options.items)
    if (item.find('"') != std::string::npos)
      return failure(item + ": a file name holding a quotation mark cannot be packed");
  std::error_code ignored;
  if (std::filesystem::is_directory(options.archive, ignored))
    return failure(options.archive + ": is a directory");

  std::string password;
  if (!readPassword(options, password, error)) return failure(error);

  // One thread per processor the process may use (its affinity mask).
  dzip_set_threads(options.threads != 0 ? options.threads : vorn_platform::usableProcessors());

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
  if (!staged.commit(error)) return failure(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
