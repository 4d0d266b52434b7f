#include "options.h"

#include <getopt.h>

#include <cstdlib>

namespace vorn_pack {

const char kUsage[] = "Usage: vorn-pack [OPTIONS] ARCHIVE ITEM...\n";

const char kHelp[] =
    "Usage: vorn-pack [OPTIONS] ARCHIVE ITEM...\n"
    "Packs the files and directory trees ITEM into the ZIP package ARCHIVE.\n"
    "An existing ARCHIVE is replaced only once the new package is complete.\n"
    "\n"
    "Manifest (\"info.dat\" in the package; any of these adds it):\n"
    "      --registry-key TEXT      set the registry key\n"
    "      --command COMMAND ACTION add a numbered command/action pair (repeatable)\n"
    "      --set KEY=VALUE          set a free entry (repeatable)\n"
    "      --manifest               add the manifest even when it has no entries\n"
    "\n"
    "Password (AES-256 for the files; the manifest stays unencrypted):\n"
    "      --password-file FILE     the first line of FILE\n"
    "      --password-env NAME      the value of the environment variable NAME\n"
    "      --ask-password           ask on the terminal, twice, without echo\n"
    "\n"
    "      --threads N              deflate on N threads (default: one per processor\n"
    "                               this process may use; 1 keeps all work on one thread)\n"
    "      --quiet                  no progress line\n"
    "      --help                   show this help\n"
    "      --version                show the version\n"
    "\n"
    "Options come before ARCHIVE; '--' ends them. Exit status: 0 when the\n"
    "package was written, 1 when it was not, 2 for a usage error.\n";

namespace {

enum OptionId {
  kRegistryKey = 1000,
  kCommand,
  kSet,
  kManifest,
  kPasswordFile,
  kPasswordEnv,
  kAskPassword,
  kThreads,
  kQuiet,
  kHelpOption,
  kVersion,
};

const option kLongOptions[] = {
    {"registry-key", required_argument, nullptr, kRegistryKey},
    {"command", required_argument, nullptr, kCommand},
    {"set", required_argument, nullptr, kSet},
    {"manifest", no_argument, nullptr, kManifest},
    {"password-file", required_argument, nullptr, kPasswordFile},
    {"password-env", required_argument, nullptr, kPasswordEnv},
    {"ask-password", no_argument, nullptr, kAskPassword},
    {"threads", required_argument, nullptr, kThreads},
    {"quiet", no_argument, nullptr, kQuiet},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

bool setPassword(Options& options, PasswordSource source, const char* argument, std::string& error) {
  if (options.passwordSource != PasswordSource::kNone) {
    error = "only one of --password-file, --password-env and --ask-password may be given";
    return false;
  }
  options.passwordSource = source;
  options.passwordArgument = argument == nullptr ? "" : argument;
  return true;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
  optind = 1;
  opterr = 0;
  // '+': stop at the first operand, so items may begin with a dash.
  // ':': report a missing argument as ':' rather than '?'.
  int id;
  while ((id = getopt_long(argc, argv, "+:", kLongOptions, nullptr)) != -1) {
    switch (id) {
      case kRegistryKey:
        options.registryKey = optarg;
        options.hasRegistryKey = options.manifest = true;
        break;
      case kCommand:
        if (optind >= argc) {
          error = "--command needs a COMMAND and an ACTION";
          return false;
        }
        options.commands.emplace_back(optarg, argv[optind++]);
        options.manifest = true;
        break;
      case kSet: {
        const std::string text = optarg;
        const std::string::size_type equals = text.find('=');
        if (equals == std::string::npos) {
          error = "--set needs KEY=VALUE, not '" + text + "'";
          return false;
        }
        options.entries.emplace_back(text.substr(0, equals), text.substr(equals + 1));
        options.manifest = true;
        break;
      }
      case kManifest:
        options.manifest = true;
        break;
      case kPasswordFile:
        if (!setPassword(options, PasswordSource::kFile, optarg, error)) return false;
        break;
      case kPasswordEnv:
        if (!setPassword(options, PasswordSource::kEnvironment, optarg, error)) return false;
        break;
      case kAskPassword:
        if (!setPassword(options, PasswordSource::kTerminal, nullptr, error)) return false;
        break;
      case kThreads: {
        char* end = nullptr;
        const unsigned long threads = std::strtoul(optarg, &end, 10);
        if (*optarg < '0' || *optarg > '9' || *end != '\0' || threads < 1 || threads > 1024) {
          error = "--threads needs a number from 1 to 1024, not '" + std::string(optarg) + "'";
          return false;
        }
        options.threads = static_cast<unsigned>(threads);
        break;
      }
      case kQuiet:
        options.quiet = true;
        break;
      case kHelpOption:
        options.help = true;
        return true;
      case kVersion:
        options.version = true;
        return true;
      case ':':
        error = std::string(argv[optind - 1]) + " needs an argument";
        return false;
      default:
        error = "unknown option '" + std::string(argv[optind - 1]) + "'";
        return false;
    }
  }
  if (optind >= argc) {
    error = "no ARCHIVE given";
    return false;
  }
  options.archive = argv[optind++];
  if (options.archive.empty()) {
    error = "the ARCHIVE name is empty";
    return false;
  }
  for (; optind < argc; ++optind) {
    if (argv[optind][0] == '\0') {
      error = "an ITEM is empty";
      return false;
    }
    options.items.emplace_back(argv[optind]);
  }
  if (options.items.empty() && !options.manifest) {
    error = "no ITEM given (a package with only a manifest needs --manifest)";
    return false;
  }
  return true;
}

}  // namespace vorn_pack
