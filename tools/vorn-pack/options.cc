#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "platform/file_status.h"
#include "platform/file_tree.h"
#include "platform/printable_text.h"
#include "source_date.h"
#include "vorn/vorn.h"

namespace vorn_pack {

const char kUsage[] = "Usage: vorn-pack [OPTIONS] ARCHIVE ITEM...\n";

namespace {

using vorn_platform::quoted;

// What a handler sees of the command line: the options it fills, and what
// --command needs to take its second word and to tell, at the end, whether
// its ACTION was forgotten.
struct Parser {
  Options& options;
  int argc;
  char** argv;
  int lastActionAt = -1;  // where the ACTION of the last --command was
  std::string lastCommand;
  std::string directory;  // of the last -C
};

// Applies one option; `value` is its argument (for a short option without
// one, the option's own character). False with `error` set for a usage error.
using Handler = bool (*)(Parser& parser, const char* value, Failure& error);

// One row per option, in the order --help shows them. A row without a
// handler is a heading of the help (empty: a blank line only); one with a
// handler and no long name is a short option of its own.
struct OptionRow {
  const char* longName;  // without "--"; nullptr for a heading or a short option alone
  const char* shorts;    // the short options that do the same ("" for none)
  int argument;          // no_argument or required_argument (getopt's)
  const char* label;     // what the help shows after the names ("TEXT")
  const char* help;      // the help, lines separated by '\n'
  Handler apply;
};

// An option's value may not be empty: '' is a mistake of the shell line
// (an unset variable, a lost word), never a meaningful FILE, NAME or
// PATTERN. False with `error` saying what `option` needs, naming it.
bool given(const char* value, const char* option, const char* what, Failure& error) {
  if (*value != '\0') return true;
  error.fail(std::string(option) + " needs " + what + ", not ''");
  return false;
}

bool parseLevel(const char* text, int& level, Failure& error) {
  if (text[0] < '0' || text[0] > '9' || text[1] != '\0') {
    error.fail("--level needs a number from 0 to 9, not " + quoted(text));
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

// Adds a manifest option, or sets a usage error naming it when the manifest
// cannot store what it gives.
bool addManifestOption(Options& options, ManifestOption option, const std::string& given, Failure& error) {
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
    error.fail(given +
               ": the manifest cannot store it (a key may not be empty or hold ':', CR, LF or NUL; a value "
               "may not hold CR, LF or NUL)");
    return false;
  }
  options.manifestOptions.push_back(std::move(option));
  options.manifest = true;
  return true;
}

bool setPassword(Options& options, PasswordSource source, const char* argument, Failure& error) {
  if (options.passwordSource != PasswordSource::kNone) {
    error.fail("only one of --password-file, --password-env and --ask-password may be given");
    return false;
  }
  options.passwordSource = source;
  options.passwordArgument = argument == nullptr ? "" : argument;
  return true;
}

bool registryKey(Parser& p, const char* value, Failure& error) {
  if (!given(value, "--registry-key", "a TEXT", error)) return false;
  return addManifestOption(p.options, {ManifestOption::Kind::kRegistryKey, value, ""},
                           "--registry-key " + quoted(value), error);
}

bool command(Parser& p, const char* value, Failure& error) {
  if (optind >= p.argc) {
    error.fail("--command needs a COMMAND and an ACTION");
    return false;
  }
  p.lastActionAt = optind;
  p.lastCommand = value;
  const char* action = p.argv[optind++];
  if (!given(value, "--command", "a COMMAND", error) || !given(action, "--command", "an ACTION", error))
    return false;
  return addManifestOption(p.options, {ManifestOption::Kind::kCommand, value, action},
                           "--command " + quoted(value) + " " + quoted(action), error);
}

bool set(Parser& p, const char* value, Failure& error) {
  const std::string text = value;
  const std::string::size_type equals = text.find('=');
  if (equals == std::string::npos) {
    error.fail("--set needs KEY=VALUE, not " + quoted(text));
    return false;
  }
  return addManifestOption(p.options,
                           {ManifestOption::Kind::kSet, text.substr(0, equals), text.substr(equals + 1)},
                           "--set " + quoted(text), error);
}

bool threads(Parser& p, const char* value, Failure& error) {
  char* end = nullptr;
  const unsigned long count = std::strtoul(value, &end, 10);
  if (*value < '0' || *value > '9' || *end != '\0' || count < 1 || count > 1024) {
    error.fail("--threads needs a number from 1 to 1024, not " + quoted(value));
    return false;
  }
  p.options.threads = static_cast<unsigned>(count);
  return true;
}

bool filesFrom(Parser& p, const char* value, Failure& error) {
  if (*value == '\0') {
    error.fail("--files-from needs a FILE, or '-' for standard input");
    return false;
  }
  p.options.itemLists.push_back({value, p.directory});
  return true;
}

bool directory(Parser& p, const char* value, Failure& error) {
  if (*value == '\0') {
    error.fail("--directory needs a DIR");
    return false;
  }
  p.directory = value;
  return true;
}

bool excludeFrom(Parser& p, const char* value, Failure& error) {
  if (*value == '\0') {
    error.fail("--exclude-from needs a FILE, or '-' for standard input");
    return false;
  }
  p.options.excludeLists.emplace_back(value);
  return true;
}

bool mtime(Parser& p, const char* value, Failure& error) {
  if (!parseTime(value, p.options.mtime)) {
    error.fail("--mtime needs seconds since 1970 or a date YYYY-MM-DD[THH:MM[:SS]] (UTC), not " +
               quoted(value));
    return false;
  }
  p.options.hasMtime = true;
  return true;
}

const OptionRow kRows[] = {
    {nullptr, "", 0, nullptr, "Manifest (\"info.dat\" in the package; any of these adds it):", nullptr},
    {"registry-key", "", required_argument, "TEXT", "set the registry key", registryKey},
    {"command", "", required_argument, "COMMAND ACTION", "add a numbered command/action pair (repeatable)",
     command},
    {"set", "", required_argument, "KEY=VALUE", "set a free entry (repeatable)", set},
    {"manifest", "", no_argument, nullptr, "add the manifest even when it has no entries",
     [](Parser& p, const char*, Failure&) { return p.options.manifest = true; }},
    {nullptr, "", 0, nullptr, "Password (AES-256 for the files; the manifest stays unencrypted):", nullptr},
    {"password-file", "", required_argument, "FILE", "the first line of FILE ('-': standard input)",
     [](Parser& p, const char* value, Failure& error) {
       return given(value, "--password-file", "a FILE", error) &&
              setPassword(p.options, PasswordSource::kFile, value, error);
     }},
    {"password-env", "", required_argument, "NAME", "the value of the environment variable NAME",
     [](Parser& p, const char* value, Failure& error) {
       return given(value, "--password-env", "a NAME", error) &&
              setPassword(p.options, PasswordSource::kEnvironment, value, error);
     }},
    {"ask-password", "e", no_argument, nullptr, "ask on the terminal, twice, without echo",
     [](Parser& p, const char*, Failure& error) {
       return setPassword(p.options, PasswordSource::kTerminal, nullptr, error);
     }},
    {nullptr, "", 0, nullptr, "What goes in, and how:", nullptr},
    {"files-from", "", required_argument, "FILE",
     "also pack the paths listed in FILE, one a line\n('-': standard input; repeatable)", filesFrom},
    {nullptr, "@", no_argument, nullptr, "the same as --files-from -, as zip's -@",
     [](Parser& p, const char*, Failure& error) { return filesFrom(p, "-", error); }},
    {"null", "", no_argument, nullptr,
     "the lists of --files-from and --exclude-from\nare separated by NUL bytes (find -print0)",
     [](Parser& p, const char*, Failure&) { return p.options.nulSeparated = true; }},
    {"keep-paths", "", no_argument, nullptr,
     "store each ITEM under its path as given, not\nits last component (no absolute path, no '..')",
     [](Parser& p, const char*, Failure&) { return p.options.keepPaths = true; }},
    {nullptr, "r", no_argument, nullptr,
     "accepted, as zip takes it: every directory ITEM\nis packed with its whole tree",
     [](Parser&, const char*, Failure&) { return true; }},
    {"directory", "C", required_argument, "DIR",
     "read the ITEMs and lists that follow from DIR,\nas tar does (repeatable)", directory},
    {"exclude", "x", required_argument, "PATTERN",
     "leave out the entries whose name, or a part of it\nafter a '/', matches the shell "
     "PATTERN\n(repeatable)",
     [](Parser& p, const char* value, Failure& error) {
       if (!given(value, "--exclude", "a PATTERN", error)) return false;
       p.options.excludes.emplace_back(value);
       return true;
     }},
    {"exclude-from", "X", required_argument, "FILE",
     "also leave out what the patterns in FILE match,\none a line ('-': standard input; repeatable)",
     excludeFrom},
    {"level", "0123456789", required_argument, "N",
     "deflate level: 0 stores, 9 packs smallest\n(default 5; one digit: -10 is refused)",
     [](Parser& p, const char* value, Failure& error) { return parseLevel(value, p.options.level, error); }},
    {"mtime", "", required_argument, "TIME",
     "store no entry time later than TIME: seconds\nsince 1970, or YYYY-MM-DD[THH:MM[:SS]] in UTC\n"
     "(default: $SOURCE_DATE_EPOCH when it is set)",
     mtime},
    {"threads", "", required_argument, "N",
     "deflate on N threads (default: one per processor\nthis process may use; 1 keeps all work on one\n"
     "thread)",
     threads},
    {"test", "", no_argument, nullptr,
     "read the new package back, every entry and its\nCRC, before it replaces ARCHIVE",
     [](Parser& p, const char*, Failure&) { return p.options.test = true; }},
    {"force", "", no_argument, nullptr,
     "replace ARCHIVE even when it is a ZIP-based\ndocument (.docx, .odt, .epub, .jar, .apk...)",
     [](Parser& p, const char*, Failure&) { return p.options.force = true; }},
    {nullptr, "", 0, nullptr, "", nullptr},
    {"verbose", "v", no_argument, nullptr,
     "one line per entry added: size, method, ratio,\nname (escaped); the progress line stays at the\nend",
     [](Parser& p, const char*, Failure&) { return p.options.verbose = true; }},
    {"quiet", "q", no_argument, nullptr, "no progress line",
     [](Parser& p, const char*, Failure&) { return p.options.quiet = true; }},
    {"help", "h", no_argument, nullptr, "show this help",
     [](Parser& p, const char*, Failure&) { return p.options.help = true; }},
    {"version", "V", no_argument, nullptr, "show the version",
     [](Parser& p, const char*, Failure&) { return p.options.version = true; }},
};
constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

// getopt_long's value for the long option of row `row`.
constexpr int kLongId = 1000;
// An operand, in the order given ('-' leads the short options).
constexpr int kOperand = 1;

const OptionRow* rowOfShort(int c) {
  for (const OptionRow& row : kRows)
    for (const char* s = row.shorts; *s != '\0'; ++s)
      if (*s == c) return &row;
  return nullptr;
}

// getopt_long's tables, built from the rows.
struct GetoptTables {
  std::string shorts = "-:";  // ':' first: a missing argument comes back as ':' rather than '?'
  std::vector<option> longs;
  GetoptTables() {
    for (std::size_t i = 0; i < kRowCount; ++i) {
      if (kRows[i].apply == nullptr) continue;
      // A single short option letter takes the argument its long option
      // takes; the digits of --level take none.
      shorts += kRows[i].shorts;
      if (std::char_traits<char>::length(kRows[i].shorts) == 1 && kRows[i].argument == required_argument)
        shorts += ':';
      if (kRows[i].longName == nullptr) continue;
      longs.push_back({kRows[i].longName, kRows[i].argument, nullptr, kLongId + static_cast<int>(i)});
    }
    longs.push_back({nullptr, 0, nullptr, 0});
  }
};
const GetoptTables& getoptTables() {
  static const GetoptTables tables;
  return tables;
}

// What was wrong with the option in `argument` that getopt_long refused,
// worked out here so the message is the same with every getopt_long.
std::string badOption(const char* argument, int returned, int shortOption) {
  const std::string text = argument == nullptr ? "" : argument;
  if (text.compare(0, 2, "--") != 0) {
    if (shortOption <= ' ' || shortOption > '~') return "unknown option " + quoted(text);
    const std::string name = std::string("-") + static_cast<char>(shortOption);
    return returned == ':' ? "option '" + name + "' needs an argument" : "unknown option '" + name + "'";
  }
  const std::string::size_type equals = text.find('=');
  const std::string name = text.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
  const OptionRow* exact = nullptr;
  std::vector<const OptionRow*> abbreviated;
  for (const OptionRow& row : kRows) {
    if (row.longName == nullptr) continue;  // a heading, or a short option alone
    if (name == row.longName) {
      exact = &row;
      break;
    }
    if (std::string(row.longName).compare(0, name.size(), name) == 0) abbreviated.push_back(&row);
  }
  if (exact == nullptr && abbreviated.size() > 1) {
    std::string candidates;
    for (const OptionRow* row : abbreviated)
      candidates += (candidates.empty() ? "--" : ", --") + std::string(row->longName);
    return "option " + quoted("--" + name) + " is ambiguous (" + candidates + ")";
  }
  const OptionRow* found = exact != nullptr ? exact : abbreviated.size() == 1 ? abbreviated[0] : nullptr;
  if (found == nullptr) return "unknown option " + quoted("--" + name);
  const std::string full = std::string("--") + found->longName;
  if (found->argument == no_argument && equals != std::string::npos)
    return "option '" + full + "' takes no value";
  if (found->argument == required_argument) return "option '" + full + "' needs an argument";
  return "unknown option " + quoted(text);
}

bool holdsTwoDigitsInARow(const char* word) {
  for (const char* c = word; c[0] != '\0' && c[1] != '\0'; ++c)
    if (c[0] >= '0' && c[0] <= '9' && c[1] >= '0' && c[1] <= '9') return true;
  return false;
}

// Where the help sends its reader for the whole story: on Windows, where
// there is no man, the manual's text in the folder the tool comes in.
#if defined(_WIN32)
constexpr const char* kManual = "See share\\doc\\vorn\\vorn-pack.txt in vorn's folder.";
#else
constexpr const char* kManual = "See vorn-pack(1).";
#endif

// The help's column for the explanations, and its indent before the names.
constexpr std::size_t kHelpColumn = 31;

std::string helpLine(const OptionRow& row) {
  std::string names = "  ";
  const std::size_t shorts = std::char_traits<char>::length(row.shorts);
  if (shorts == 1)
    names += std::string("-") + row.shorts + ", ";
  else if (shorts > 1)
    names += std::string("-") + row.shorts[0] + " ... -" + row.shorts[shorts - 1] + ", ";
  else
    names += "    ";
  if (row.longName != nullptr)
    names += std::string("--") + row.longName;
  else
    names.resize(names.size() - 2);  // no ", " before a long name
  if (row.label != nullptr) names += std::string(" ") + row.label;
  names += std::string(names.size() < kHelpColumn ? kHelpColumn - names.size() : 1, ' ');
  std::string text = names;
  for (const char* c = row.help; *c != '\0'; ++c)
    text += *c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, *c);
  return text + "\n";
}

}  // namespace

std::string helpText() {
  std::string text =
      "Usage: vorn-pack [OPTIONS] ARCHIVE ITEM...\n"
      "Packs the files and directory trees ITEM into the ZIP package ARCHIVE.\n"
      "An existing ARCHIVE is replaced only by a package, once it is complete;\n"
      "ARCHIVE '-' writes the package to standard output (never to a terminal).\n"
      "Options may come anywhere among ARCHIVE and the ITEMs; '--' ends them.\n";
  for (const OptionRow& row : kRows) {
    if (row.apply == nullptr)
      text += "\n" + std::string(row.help) + (*row.help != '\0' ? "\n" : "");
    else
      text += helpLine(row);
  }
  return text +
         "\n"
         "Exit status: 0 when the package was written, 1 when it was not, 2 for a\n"
         "usage error, 128 + N when stopped by signal N (ARCHIVE then left as it\n"
         "was). " +
         kManual + "\n";
}

bool parseOptions(int argc, char** argv, Options& options, Failure& error) {
  optind = 1;
  opterr = 0;
  const GetoptTables& tables = getoptTables();
  Parser parser{options, argc, argv, -1, "", ""};
  // Options and operands in any order, read in the order given; "--" ends
  // the options, so items after it may begin with a dash.
  std::vector<ItemArgument> operands;  // ARCHIVE, then the ITEMs
  int archiveAt = 0;                   // where in argv ARCHIVE was
  for (;;) {
    const int at = optind;  // the argument being read
    const int id = getopt_long(argc, argv, tables.shorts.c_str(), tables.longs.data(), nullptr);
    if (id == -1) break;
    if (id == kOperand) {
      if (operands.empty()) archiveAt = at;
      operands.push_back({optarg, parser.directory});
      continue;
    }
    const OptionRow* row = id >= kLongId ? &kRows[id - kLongId] : rowOfShort(id);
    if (row == nullptr) {  // '?' or ':'
      error.fail(badOption(at < argc ? argv[at] : nullptr, id, optopt));
      return false;
    }
    // "-10" would read as -1 -0, level 0: a level of more than one digit
    // is refused rather than taken digit by digit.
    if (id >= '0' && id <= '9' && at < argc && holdsTwoDigitsInARow(argv[at])) {
      error.fail(quoted(argv[at]) + ": a level is one digit, -0 to -9 (or --level N)");
      return false;
    }
    const char shortValue[2] = {static_cast<char>(id), '\0'};
    const bool takesArgument =
        id >= kLongId || (row->argument == required_argument && row->shorts[1] == '\0');
    const char* value = takesArgument ? optarg : shortValue;
    if (!row->apply(parser, value == nullptr ? "" : value, error)) return false;
    if (options.help || options.version) return true;
  }
  for (; optind < argc; ++optind) {  // after "--"
    if (operands.empty()) archiveAt = optind;
    operands.push_back({argv[optind], parser.directory});
  }
  if (operands.empty()) {
    error.fail("no ARCHIVE given");
    return false;
  }
  options.archive = operands.front().path;  // never read from a -C folder
  if (options.archive.empty()) {
    error.fail("the ARCHIVE name is empty");
    return false;
  }
  // "--command C out.zip dir": the ACTION was forgotten, so ARCHIVE became
  // the ACTION and the first ITEM the ARCHIVE.
  vorn_platform::FileStatus archive;
  if (parser.lastActionAt >= 0 && parser.lastActionAt + 1 == archiveAt &&
      vorn_platform::statPath(options.archive, vorn_platform::FollowLink::kYes, archive) &&
      archive.kind == vorn_platform::FileKind::kDirectory) {
    error.fail("--command " + quoted(parser.lastCommand) +
               " lacks its ACTION: " + quoted(argv[parser.lastActionAt]) +
               " was taken as the ACTION and the directory " + quoted(options.archive) + " as ARCHIVE");
    return false;
  }
  for (std::size_t i = 1; i < operands.size(); ++i) {
    if (operands[i].path.empty()) {
      error.fail("an ITEM is empty");
      return false;
    }
    options.items.push_back(operands[i]);
  }
  // Standard input can be read once.
  const auto readers =
      (options.passwordSource == PasswordSource::kFile && options.passwordArgument == "-" ? 1 : 0) +
      std::count_if(options.itemLists.begin(), options.itemLists.end(),
                    [](const ItemArgument& list) { return list.path == "-"; }) +
      std::count(options.excludeLists.begin(), options.excludeLists.end(), "-");
  if (readers > 1) {
    error.fail("standard input can give only one of --password-file -, --files-from - and --exclude-from -");
    return false;
  }
  if (options.items.empty() && options.itemLists.empty() && !options.manifest) {
    error.fail("no ITEM given (a package with only a manifest needs --manifest)");
    return false;
  }
  return true;
}

}  // namespace vorn_pack
