#include "options.h"

#include <getopt.h>

#include <cstdlib>
#include <utility>

#include "platform/file_status.h"
#include "source_date.h"
#include "vorn/vorn.h"

namespace vorn_pack {

const char kUsage[] = "Usage: vorn-pack [OPTIONS] ARCHIVE ITEM...\n";

const char kHelp[] =
    "Usage: vorn-pack [OPTIONS] ARCHIVE ITEM...\n"
    "Packs the files and directory trees ITEM into the ZIP package ARCHIVE.\n"
    "An existing ARCHIVE is replaced only by a package, once it is complete.\n"
    "Options may come anywhere among ARCHIVE and the ITEMs; '--' ends them.\n"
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
    "What goes in, and how:\n"
    "      --files-from FILE        also pack the paths listed in FILE, one a line\n"
    "                               ('-': standard input; repeatable)\n"
    "      --exclude PATTERN        leave out the entries whose name, or a part of it\n"
    "                               after a '/', matches the shell PATTERN (repeatable)\n"
    "  -0 ... -9, --level N         deflate level: 0 stores, 9 packs smallest\n"
    "                               (default 5)\n"
    "      --mtime TIME             store no entry time later than TIME: seconds\n"
    "                               since 1970, or YYYY-MM-DD[THH:MM[:SS]] in UTC\n"
    "                               (default: $SOURCE_DATE_EPOCH when it is set)\n"
    "      --threads N              deflate on N threads (default: one per processor\n"
    "                               this process may use; 1 keeps all work on one\n"
    "                               thread)\n"
    "      --test                   read the new package back, every entry and its\n"
    "                               CRC, before it replaces ARCHIVE\n"
    "\n"
    "  -v, --verbose                one line per entry added: size, method, ratio,\n"
    "                               name; the progress line stays at the end\n"
    "  -q, --quiet                  no progress line\n"
    "  -h, --help                   show this help\n"
    "  -V, --version                show the version\n"
    "\n"
    "Exit status: 0 when the package was written, 1 when it was not, 2 for a\n"
    "usage error, 128 + N when stopped by signal N (ARCHIVE then left as it\n"
    "was). See vorn-pack(1).\n";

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
  kLevel,
  kExclude,
  kFilesFrom,
  kMtime,
  kTest,
  kVerbose,
};

// An operand, in the order given ('-' leads the short options).
constexpr int kOperand = 1;
// ':' first: a missing argument comes back as ':' rather than '?'.
const char kShortOptions[] = "-:hVqv0123456789";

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
    {"level", required_argument, nullptr, kLevel},
    {"exclude", required_argument, nullptr, kExclude},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"mtime", required_argument, nullptr, kMtime},
    {"test", no_argument, nullptr, kTest},
    {"verbose", no_argument, nullptr, kVerbose},
    {nullptr, 0, nullptr, 0},
};

// What was wrong with the option in `argument` that getopt_long refused,
// worked out here so the message is the same with every getopt_long.
std::string badOption(const char* argument, int returned, int shortOption) {
  const std::string text = argument == nullptr ? "" : argument;
  if (text.compare(0, 2, "--") != 0) {
    if (shortOption <= ' ' || shortOption > '~') return "unknown option '" + text + "'";
    const std::string name = std::string("-") + static_cast<char>(shortOption);
    return returned == ':' ? "option '" + name + "' needs an argument" : "unknown option '" + name + "'";
  }
  const std::string::size_type equals = text.find('=');
  const std::string name = text.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
  const option* exact = nullptr;
  std::vector<const option*> abbreviated;
  for (const option* o = kLongOptions; o->name != nullptr && exact == nullptr; ++o) {
    if (name == o->name)
      exact = o;
    else if (std::string(o->name).compare(0, name.size(), name) == 0)
      abbreviated.push_back(o);
  }
  if (exact == nullptr && abbreviated.size() > 1) {
    std::string candidates;
    for (const option* o : abbreviated)
      candidates += (candidates.empty() ? "--" : ", --") + std::string(o->name);
    return "option '--" + name + "' is ambiguous (" + candidates + ")";
  }
  const option* found = exact != nullptr ? exact : abbreviated.size() == 1 ? abbreviated[0] : nullptr;
  if (found == nullptr) return "unknown option '--" + name + "'";
  const std::string full = std::string("--") + found->name;
  if (found->has_arg == no_argument && equals != std::string::npos)
    return "option '" + full + "' takes no value";
  if (found->has_arg == required_argument) return "option '" + full + "' needs an argument";
  return "unknown option '" + text + "'";
}

bool parseLevel(const char* text, int& level, std::string& error) {
  if (text[0] < '0' || text[0] > '9' || text[1] != '\0') {
    error = "--level needs a number from 0 to 9, not '" + std::string(text) + "'";
    return false;
  }
  level = text[0] - '0';
  return true;
}

// Whether the manifest can store the entry `key`:`value`: the library's own
// rule, checked here so that the option is refused as a usage error.
bool manifestCanStore(const std::string& key, const std::string& value) {
  return nimbo_core_library::vorn::File::Info::canStore(key, value);
}

// `text` on one line, control characters written as escapes.
std::string shown(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (byte < 0x20 || byte == 0x7f)
      out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    else
      out += c;
  }
  return out;
}

// Adds a manifest option, or sets a usage error naming it when the manifest
// cannot store what it gives.
bool addManifestOption(Options& options, ManifestOption option, const std::string& given,
                       std::string& error) {
  bool storable = false;
  switch (option.kind) {
    case ManifestOption::Kind::kRegistryKey:
      storable = manifestCanStore("registry-key", option.first);
      break;
    case ManifestOption::Kind::kCommand:
      storable = manifestCanStore("command0", option.first) && manifestCanStore("action0", option.second);
      break;
    case ManifestOption::Kind::kSet:
      storable = manifestCanStore(option.first, option.second);
      break;
  }
  if (!storable) {
    error = given +
            ": the manifest cannot store it (a key may not be empty or hold ':', CR, LF or NUL; a value "
            "may not hold CR, LF or NUL)";
    return false;
  }
  options.manifestOptions.push_back(std::move(option));
  options.manifest = true;
  return true;
}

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
  // Options and operands in any order, read in the order given; "--" ends
  // the options, so items after it may begin with a dash.
  std::vector<std::string> operands;
  int archiveAt = 0;      // where in argv ARCHIVE was
  int lastActionAt = -1;  // where the ACTION of the last --command was
  std::string lastCommand;
  for (;;) {
    const int at = optind;  // the argument being read
    const int id = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kOperand:
        if (operands.empty()) archiveAt = at;
        operands.emplace_back(optarg);
        break;
      case kRegistryKey:
        if (!addManifestOption(options, {ManifestOption::Kind::kRegistryKey, optarg, ""},
                               "--registry-key '" + shown(optarg) + "'", error))
          return false;
        break;
      case kCommand: {
        if (optind >= argc) {
          error = "--command needs a COMMAND and an ACTION";
          return false;
        }
        lastActionAt = optind;
        lastCommand = optarg;
        const char* action = argv[optind++];
        if (!addManifestOption(options, {ManifestOption::Kind::kCommand, optarg, action},
                               "--command '" + shown(optarg) + "' '" + shown(action) + "'", error))
          return false;
        break;
      }
      case kSet: {
        const std::string text = optarg;
        const std::string::size_type equals = text.find('=');
        if (equals == std::string::npos) {
          error = "--set needs KEY=VALUE, not '" + shown(text) + "'";
          return false;
        }
        if (!addManifestOption(options,
                               {ManifestOption::Kind::kSet, text.substr(0, equals), text.substr(equals + 1)},
                               "--set '" + shown(text) + "'", error))
          return false;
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
      case kLevel:
        if (!parseLevel(optarg, options.level, error)) return false;
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        options.level = id - '0';
        break;
      case kExclude:
        options.excludes.emplace_back(optarg);
        break;
      case kFilesFrom:
        if (*optarg == '\0') {
          error = "--files-from needs a FILE, or '-' for standard input";
          return false;
        }
        options.itemLists.emplace_back(optarg);
        break;
      case kMtime:
        if (!parseTime(optarg, options.mtime)) {
          error = "--mtime needs seconds since 1970 or a date YYYY-MM-DD[THH:MM[:SS]] (UTC), not '" +
                  std::string(optarg) + "'";
          return false;
        }
        options.hasMtime = true;
        break;
      case kTest:
        options.test = true;
        break;
      case 'q':
      case kQuiet:
        options.quiet = true;
        break;
      case 'v':
      case kVerbose:
        options.verbose = true;
        break;
      case 'h':
      case kHelpOption:
        options.help = true;
        return true;
      case 'V':
      case kVersion:
        options.version = true;
        return true;
      default:  // '?' or ':'
        error = badOption(at < argc ? argv[at] : nullptr, id, optopt);
        return false;
    }
  }
  for (; optind < argc; ++optind) {  // after "--"
    if (operands.empty()) archiveAt = optind;
    operands.emplace_back(argv[optind]);
  }
  if (operands.empty()) {
    error = "no ARCHIVE given";
    return false;
  }
  options.archive = operands.front();
  if (options.archive.empty()) {
    error = "the ARCHIVE name is empty";
    return false;
  }
  // "--command C out.zip dir": the ACTION was forgotten, so ARCHIVE became
  // the ACTION and the first ITEM the ARCHIVE.
  vorn_platform::FileStatus archive;
  if (lastActionAt >= 0 && lastActionAt + 1 == archiveAt &&
      vorn_platform::statPath(options.archive, vorn_platform::FollowLink::kYes, archive) &&
      archive.kind == vorn_platform::FileKind::kDirectory) {
    error = "--command '" + lastCommand + "' lacks its ACTION: '" + argv[lastActionAt] +
            "' was taken as the ACTION and the directory '" + options.archive + "' as ARCHIVE";
    return false;
  }
  for (std::size_t i = 1; i < operands.size(); ++i) {
    if (operands[i].empty()) {
      error = "an ITEM is empty";
      return false;
    }
    options.items.push_back(operands[i]);
  }
  if (options.items.empty() && options.itemLists.empty() && !options.manifest) {
    error = "no ITEM given (a package with only a manifest needs --manifest)";
    return false;
  }
  return true;
}

}  // namespace vorn_pack
