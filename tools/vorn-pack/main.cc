// vorn-pack: builds one package through the vorn library.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "dzip/dzip.h"
#include "options.h"
#include "password.h"
#include "platform/file_tree.h"
#include "platform/process_text.h"
#include "platform/terminal.h"
#include "progress_line.h"
#include "staged_archive.h"
#include "vorn/version.h"
#include "vorn/vorn.h"

namespace {

using namespace vorn_pack;

// Messages name files as the user typed them: through the platform, which
// shows them in the console's characters.
int usageError(const std::string& error) {
  vorn_platform::writeText(stderr,
                           "vorn-pack: " + error + "\n" + kUsage + "Try 'vorn-pack --help' for more.\n");
  return 2;
}

int failure(const std::string& message) {
  vorn_platform::writeText(stderr, "vorn-pack: " + message + "\n");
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
  vorn_platform::FileInfo archive;
  if (vorn_platform::examinePath(options.archive, true, archive) &&
      archive.type == vorn_platform::FileType::kDirectory)
    return failure(options.archive + ": is a directory");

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
  if (!staged.commit(error)) return failure(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments as 8-bit texts of the process (on Windows read as UTF-16
  // and converted to the code page), handed on as an argv of their own.
  std::vector<std::string> arguments;
  std::string error;
  if (!vorn_platform::commandLineArguments(argc, argv, arguments, error)) return failure(error);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);
  return run(static_cast<int>(arguments.size()), pointers.data());
}
