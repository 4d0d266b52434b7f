// The command line of vorn-pack.
#ifndef VORN_TOOLS_VORN_PACK_OPTIONS_H_
#define VORN_TOOLS_VORN_PACK_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dzip/dzip.h"
#include "platform/failure.h"

namespace vorn_pack {

// The tool's failures travel as the libraries' do.
using vorn_platform::Failure;

enum class PasswordSource { kNone, kFile, kEnvironment, kTerminal };

// One manifest option. They are applied in the order given, so a later one
// wins over an earlier one and a command is numbered after the entries set
// before it.
struct ManifestOption {
  enum class Kind { kRegistryKey, kCommand, kSet };
  Kind kind;
  std::string first;   // the registry key, the command, or the key
  std::string second;  // the action or the value
};

// An ITEM, or a list of them, and the folder of the -C before it ("" for
// none), which a relative path is read from.
struct ItemArgument {
  std::string path;
  std::string directory;
};

struct Options {
  std::string archive;
  std::vector<ItemArgument> items;
  bool manifest = false;                        // set by --manifest and by every manifest option
  std::vector<ManifestOption> manifestOptions;  // in the order given
  PasswordSource passwordSource = PasswordSource::kNone;
  std::string passwordArgument;           // the file or the variable name
  unsigned threads = 0;                   // 0: one per usable processor
  int level = DZIP_DEFAULT_LEVEL;         // -0 ... -9, --level N
  std::vector<std::string> excludes;      // --exclude PATTERN, in the order given
  std::vector<ItemArgument> itemLists;    // --files-from FILE ("-": standard input)
  std::vector<std::string> excludeLists;  // --exclude-from FILE ("-": standard input)
  bool keepPaths = false;                 // --keep-paths
  bool nulSeparated = false;              // --null: the lists are NUL-separated
  bool hasMtime = false;                  // --mtime TIME
  std::int64_t mtime = 0;                 // seconds since 1970
  bool test = false;                      // --test
  bool force = false;                     // --force: replace a ZIP-based document too
  bool quiet = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

// Parses argv. Returns false with `error` set for a usage error.
bool parseOptions(int argc, char** argv, Options& options, Failure& error);

extern const char kUsage[];
// The --help text, made from the table of options.
std::string helpText();

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_OPTIONS_H_
