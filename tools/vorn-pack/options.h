// The command line of vorn-pack.
#ifndef VORN_TOOLS_VORN_PACK_OPTIONS_H_
#define VORN_TOOLS_VORN_PACK_OPTIONS_H_

#include <string>
#include <utility>
#include <vector>

namespace vorn_pack {

enum class PasswordSource { kNone, kFile, kEnvironment, kTerminal };

struct Options {
  std::string archive;
  std::vector<std::string> items;
  bool manifest = false;  // set by --manifest and by every manifest option
  std::string registryKey;
  bool hasRegistryKey = false;
  std::vector<std::pair<std::string, std::string>> commands;  // in the order given
  std::vector<std::pair<std::string, std::string>> entries;   // --set KEY=VALUE
  PasswordSource passwordSource = PasswordSource::kNone;
  std::string passwordArgument;  // the file or the variable name
  unsigned threads = 0;          // 0: one per usable processor
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Parses argv. Returns false with `error` set for a usage error.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

extern const char kUsage[];
extern const char kHelp[];

}  // namespace vorn_pack

#endif  // VORN_TOOLS_VORN_PACK_OPTIONS_H_
