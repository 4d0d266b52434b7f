// vorn-pack run as a user runs it, its packages read back with 7z, bsdtar
// and Python's zipfile.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/entry_names.h"
#include "support/extracted_tree.h"
#include "support/held_file.h"
#include "support/native_names.h"
#include "support/posix_only.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"

namespace {

using vorn_testing::Extractor;
using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;
using vorn_testing::testWith7z;

namespace fs = std::filesystem;

// A limit on the tool's memory that a leak of gigabytes runs into at once;
// none under the sanitizers, which reserve terabytes of address space.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizers = true;
const char kMemoryLimit[] = "";
#else
constexpr bool kUnderSanitizers = false;
const char kMemoryLimit[] = "ulimit -v 1000000;";
#endif

#if defined(_WIN32)
// The Windows path of a program of this build, which CMake names by its
// Unix path (Wine's own export).
std::string windowsPathOf(const std::string& program) {
  using Convert = wchar_t*(__cdecl*)(const char*);
  static const auto toDos = reinterpret_cast<Convert>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name")));
  if (toDos == nullptr) return program;
  wchar_t* dos = toDos(program.c_str());
  if (dos == nullptr) return program;
  const std::string path = vorn_testing::detail::utf8FromWide(dos);  // the build's paths are ASCII
  HeapFree(GetProcessHeap(), 0, dos);
  return path;
}
#endif

#if !defined(_WIN32)  // POSIX permission bits and groups
struct Access {
  unsigned mode;
  gid_t group;
  bool operator==(const Access& other) const { return mode == other.mode && group == other.group; }
};

Access accessOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {static_cast<unsigned>(info.st_mode & 07777), info.st_gid};
}

std::ostream& operator<<(std::ostream& out, const Access& access) {
  return out << std::oct << access.mode << std::dec << " group " << access.group;
}

#endif

// An ITEM read from its -C folder, as the tool joins them (with the
// system's separator) and as messages then name it.
std::string inFolder(const std::string& folder, const std::string& item) {
#if defined(_WIN32)
  return folder + "\\" + item;
#else
  return folder + "/" + item;
#endif
}

struct ToolRun {
  int status;
  std::string out, err;
};

class VornPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("tree/a.txt", "alpha\n");
    dir_.write("tree/sub/b.txt", "beta\n");
    dir_.write("-dash.txt", "dash\n");
    archive_ = dir_.path("package.zip");
  }

  // The entries "tree" is packed as.
  const std::set<std::string> treeEntries_{"tree/", "tree/a.txt", "tree/sub/", "tree/sub/b.txt"};

  // Runs a Python script in the scratch directory, which makes its files.
  void runPython(const char* script) {
    ASSERT_EQ(runCommand("cd " + shellQuoted(dir_.root().string()) + " && " + vorn_testing::python3Program() +
                         " -c " + shellQuoted(script))
                  .status,
              0);
  }

  // `name` as ARCHIVE without --force: refused as what it looks like, left
  // as it was, nothing beside it.
  void expectLeftAsItIs(const std::string& name, const std::string& looks) {
    const std::string before = readFile(dir_.path(name));
    const ToolRun refused = run({name, "tree"});
    EXPECT_EQ(refused.status, 1) << name;
    EXPECT_EQ(refused.err, "vorn-pack: " + name + ": looks like " + looks +
                               ", not a package, and is left as it is (--force replaces it)\n");
    EXPECT_TRUE(readFile(dir_.path(name)) == before) << name;
    EXPECT_TRUE(leftovers().empty()) << name;
  }

  // Runs the tool in the scratch directory; `prefix` goes before it (for
  // environment settings), arguments are quoted one by one; `input` is its
  // standard input. The arguments are the process's 8-bit text, or with
  // `utf8` the UTF-8 a user types (which on Windows the tool reads as
  // UTF-16).
  // With `temporaryFolder` the tool is given that temporary folder.
  ToolRun run(const std::vector<std::string>& arguments, const std::string& prefix = "",
              const std::string& input = "", bool utf8 = false, const std::string& temporaryFolder = "") {
    std::string command = "(cd " + shellQuoted(dir_.root().string()) + " && " + prefix + " ";
#if defined(_WIN32)
    if (!temporaryFolder.empty()) {
      // Wine gives a program TMP from its registry whatever the Unix
      // environment holds: it is set inside the Windows process, through
      // cmd, on a command line of plain words.
      std::string line = "set TMP=" + temporaryFolder + "&& " + windowsPathOf(VORN_PACK_PATH);
      for (const std::string& argument : arguments) {
        EXPECT_EQ(argument.find_first_of(" \"&^|<>%"), std::string::npos) << argument;
        line += " " + argument;
      }
      command += shellQuoted(VORN_WINE) + " cmd /c " + shellQuoted(line);
    } else {
      command += vorn_testing::programCommand(VORN_PACK_PATH);
      for (const std::string& argument : arguments)
        command += " " + (utf8 ? vorn_testing::shellQuotedUtf8(argument) : shellQuoted(argument));
    }
#else
    if (!temporaryFolder.empty()) command += "TMPDIR=" + shellQuoted(temporaryFolder) + " ";
    command += vorn_testing::programCommand(VORN_PACK_PATH);
    for (const std::string& argument : arguments)
      command += " " + (utf8 ? vorn_testing::shellQuotedUtf8(argument) : shellQuoted(argument));
#endif
    dir_.write("stdin.txt", input);
    command += " >stdout.txt 2>stderr.txt <stdin.txt)";
    ToolRun result{runCommand(command).status, vorn_testing::programOutput(readFile(dir_.path("stdout.txt"))),
                   vorn_testing::programOutput(readFile(dir_.path("stderr.txt")))};
    std::filesystem::remove(dir_.path("stdout.txt"));
    std::filesystem::remove(dir_.path("stderr.txt"));
    std::filesystem::remove(dir_.path("stdin.txt"));
    return result;
  }

  // The entry names of a package, sorted, as Python's zipfile reads them.
  std::set<std::string> entryNames(const std::string& archive) {
    const auto listing = vorn_testing::listWithZipfile(archive);
    EXPECT_EQ(listing.status, 0) << listing.output;
    std::set<std::string> names;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) names.insert(line.substr(0, line.find('\t')));
    return names;
  }

  // Everything in the scratch directory that a run may have left beside
  // the archive.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.root()))
      for (const char* marker : {".vorn-", ".dzip-"})
        if (entry.path().filename().string().find(marker) != std::string::npos)
          found.push_back(entry.path().filename().string());
    return found;
  }

  std::string manifest() { return vorn_testing::readWithZipfile(archive_, "info.dat").output; }

  vorn_testing::ScratchDir dir_;
  std::string archive_;
};

TEST_F(VornPackTest, PacksItemsWithEveryManifestOptionAndSaysNothing) {
  const ToolRun result =
      run({"--registry-key", "HKLM\\Software\\App", "--command", "setup.exe", "install", "--command",
           "cleanup.exe", "remove", "--set", "url=http://x/?a=b", "package.zip", "tree", "--", "-dash.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(manifest(),
            "action0:install\r\naction1:remove\r\ncommand0:setup.exe\r\ncommand1:cleanup.exe\r\n"
            "registry-key:HKLM\\Software\\App\r\nurl:http://x/?a=b\r\n");
  const auto extracted = runCommand("cd " + shellQuoted(dir_.root().string()) + " && mkdir x && " +
                                    vorn_testing::bsdtarProgram() + " -xf package.zip -C x");
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(readFile(dir_.path("x/tree/sub/b.txt")), "beta\n");
  EXPECT_EQ(readFile(dir_.path("x/-dash.txt")), "dash\n");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(VornPackTest, ManifestOnlyAndNoManifest) {
  ASSERT_EQ(run({"--manifest", "package.zip"}).status, 0);
  const auto onlyManifest = vorn_testing::listWithZipfile(archive_);
  EXPECT_EQ(onlyManifest.output.substr(0, onlyManifest.output.find('\t')), "info.dat");
  EXPECT_EQ(manifest(), "");

  ASSERT_EQ(run({"package.zip", "tree/a.txt"}).status, 0);  // replaces the package
  const auto plain = vorn_testing::listWithZipfile(archive_);
  EXPECT_EQ(plain.output.substr(0, plain.output.find('\t')), "a.txt");
  EXPECT_EQ(plain.output.find("info.dat"), std::string::npos);
}

TEST_F(VornPackTest, PasswordFromAFileOrTheEnvironmentEncryptsTheFiles) {
  dir_.write("secret.txt", "open sesame\r\nsecond line\n");
  ASSERT_EQ(run({"--password-file", "secret.txt", "--set", "k=v", "package.zip", "tree"}).status, 0);
  EXPECT_EQ(testWith7z(archive_, "open sesame").status, 0);
  EXPECT_NE(testWith7z(archive_, "open sesame\r").status, 0);
  EXPECT_NE(testWith7z(archive_, "wrong").status, 0);
  EXPECT_EQ(manifest(), "k:v\r\n");  // the manifest stays readable without it

  ASSERT_EQ(run({"--password-env", "VORN_TEST_PW", "package.zip", "tree"}, "VORN_TEST_PW=from-env").status,
            0);
  EXPECT_EQ(testWith7z(archive_, "from-env").status, 0);
  EXPECT_NE(testWith7z(archive_, "wrong").status, 0);
}

// POSIX only: a pseudo-terminal and setsid, which a program under Wine
// cannot be given as its console.
TEST_F(VornPackTest, AsksForThePasswordTwiceOnATerminal) {
  VORN_SKIP_ON_WINDOWS("a pseudo-terminal, which a program under Wine cannot be given as its console");
#if !defined(_WIN32)
  // A pseudo-terminal answers both prompts; the echo must stay off.
  static const char kScript[] =
      "import os, pty, sys\n"
      "pid, fd = pty.fork()\n"
      "if pid == 0:\n"
      "  os.execv(sys.argv[1], [sys.argv[1], sys.argv[4], sys.argv[2], sys.argv[3]])\n"
      "seen = b''\n"
      "def until(text):\n"
      "  global seen\n"
      "  while text not in seen:\n"
      "    chunk = os.read(fd, 1024)\n"
      "    if not chunk: sys.exit('prompt missing: ' + repr(seen))\n"
      "    seen += chunk\n"
      "until(b'Password: '); os.write(fd, b'typed pw\\n')\n"
      "until(b'Repeat password: '); os.write(fd, b'typed pw\\n')\n"
      "try:\n"
      "  while True:\n"
      "    chunk = os.read(fd, 1024)\n"
      "    if not chunk: break\n"
      "    seen += chunk\n"
      "except OSError: pass\n"
      "status = os.waitpid(pid, 0)[1]\n"
      "if b'typed pw' in seen: sys.exit('echoed: ' + repr(seen))\n"
      "sys.exit(os.waitstatus_to_exitcode(status))\n";
  for (const char* option : {"--ask-password", "-e"}) {  // -e as zip has it
    std::filesystem::remove(archive_);
    const auto result = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " +
                                   shellQuoted(VORN_PACK_PATH) + " " + shellQuoted(archive_) + " " +
                                   shellQuoted(dir_.path("tree")) + " " + option);
    ASSERT_EQ(result.status, 0) << option << ": " << result.output;
    EXPECT_EQ(testWith7z(archive_, "typed pw").status, 0) << option;
    EXPECT_NE(testWith7z(archive_, "wrong").status, 0) << option;
    // Without a terminal there is no one to ask.
    const ToolRun noTerminal = run({option, "package2.zip", "tree"}, "setsid");
    EXPECT_EQ(noTerminal.status, 1);
    EXPECT_NE(noTerminal.err.find("/dev/tty"), std::string::npos) << noTerminal.err;
  }
#endif
}

TEST_F(VornPackTest, CtrlCAtThePasswordPromptRestoresTheEchoAndExits130) {
  VORN_SKIP_ON_WINDOWS("a pseudo-terminal, which a program under Wine cannot be given as its console");
#if !defined(_WIN32)
  ASSERT_EQ(run({"package.zip", "tree/a.txt"}).status, 0);
  const std::string previous = readFile(archive_);
  // The tool on a pseudo-terminal of its own; Ctrl-C once the echo is off.
  // Prints the exit status, whether the echo is on afterwards, and what the
  // terminal showed.
  static const char kScript[] =
      "import fcntl, os, select, subprocess, sys, termios, time\n"
      "master, slave = os.openpty()\n"
      "def own_terminal():\n"
      "  os.setsid(); fcntl.ioctl(0, termios.TIOCSCTTY, 0)\n"
      "tool = subprocess.Popen([sys.argv[1], '--ask-password', sys.argv[2], sys.argv[3]], stdin=slave,\n"
      "                        stdout=slave, stderr=slave, preexec_fn=own_terminal)\n"
      "def echo(): return bool(termios.tcgetattr(slave)[3] & termios.ECHO)\n"
      "seen = b''\n"
      "deadline = time.time() + 30\n"
      "while (b'Password: ' not in seen or echo()) and time.time() < deadline:\n"
      "  if select.select([master], [], [], 0.05)[0]: seen += os.read(master, 1024)\n"
      "if echo(): sys.exit('the echo was never turned off: ' + repr(seen))\n"
      "os.write(master, b'\\x03')\n"
      "status = tool.wait(30)\n"
      "while select.select([master], [], [], 0.2)[0]: seen += os.read(master, 1024)\n"
      "print(status, 'echo-on' if echo() else 'echo-off')\n"
      "print(seen.decode(errors='replace').replace('\\r', ''))\n";
  const auto result = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " +
                                 shellQuoted(VORN_PACK_PATH) + " " + shellQuoted(archive_) + " " +
                                 shellQuoted(dir_.path("tree")));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output.substr(0, result.output.find('\n')), "130 echo-on") << result.output;
  EXPECT_NE(result.output.find("vorn-pack: stopped by SIGINT; " + archive_ + " is left as it was\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(readFile(archive_), previous);
  EXPECT_TRUE(leftovers().empty());
#endif
}

// The reason for a temporary folder that cannot be used: the folder as the
// system names it, and the variable it came from. The tool runs in `base`.
std::string unusableTemporaryDirectory(const std::string& folder, const std::string& why,
                                       const std::filesystem::path& base) {
#if defined(_WIN32)
  // GetTempPathW() names the folder in full, with a separator at its end.
  const std::filesystem::path given(folder);
  std::string named = (given.has_root_name() ? given : std::filesystem::absolute(base / given)).string();
  if (!given.has_root_name() && given.has_root_directory()) named = std::filesystem::absolute(given).string();
  for (char& c : named)
    if (c == '/') c = '\\';
  return "the temporary directory '" + named + "\\' named by TMP cannot be used: " + why;
#else
  static_cast<void>(base);
  return "the temporary directory '" + folder + "' named by TMPDIR cannot be used: " + why;
#endif
}

TEST_F(VornPackTest, FailuresSayWhatAndWhyInOneLineAndKeepThePreviousPackage) {
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  const std::string previous = readFile(archive_);
  dir_.write("empty-secret.txt", "\n");
  dir_.write("nul-secret.txt", std::string("open\0sesame\n", 12));
  dir_.write("long-secret.txt", std::string(100, 'p') + "\n");
  dir_.write("quote\"d.txt", "q");
  const struct {
    std::vector<std::string> arguments;
    std::string prefix;
    std::string message;
    std::string temporaryFolder = "";  // the temporary folder the tool is given, if any
  } cases[] = {
    {{"package.zip", "tree", "missing.txt"},
     "",
     "vorn-pack: package.zip: cannot read 'missing.txt': No such file or directory\n"},
    {{"package.zip", "quote\"d.txt"},
     "",
     "vorn-pack: package.zip: cannot pack 'quote\"d.txt': a file name holding a quotation mark cannot be "
     "packed\n"},
    {{"--manifest", "package.zip", "tree"},
     "",
     "vorn-pack: package.zip: cannot create the manifest's temporary file: " +
         unusableTemporaryDirectory("/nonexistent/tmp", "No such file or directory", dir_.root()) + "\n",
     "/nonexistent/tmp"},
    {{"--manifest", "package.zip", "tree"},
     "",
     "vorn-pack: package.zip: cannot create the manifest's temporary file: " +
         unusableTemporaryDirectory("package.zip", "Not a directory", dir_.root()) + "\n",
     "package.zip"},
    {{"--password-file", "nothing.txt", "package.zip", "tree"},
     "",
     "vorn-pack: nothing.txt: cannot open the password file: No such file or directory\n"},
    {{"--password-file", "empty-secret.txt", "package.zip", "tree"},
     "",
     "vorn-pack: empty-secret.txt: the password on its first line is empty\n"},
    {{"--password-env", "VORN_UNSET_PW", "package.zip", "tree"},
     "unset VORN_UNSET_PW;",
     "vorn-pack: $VORN_UNSET_PW: the environment variable is not set\n"},
    {{"package.zip", "tree", "other/tree"},
     "mkdir -p other/tree;",
     "vorn-pack: package.zip: 'tree' and 'other/tree' would both be stored as 'tree/' (--keep-paths stores "
     "each under its path)\n"},
    {{"package.zip", "A/x", "B/x"},
     "mkdir -p A B/x && echo file >A/x && echo in >B/x/in.txt;",
     "vorn-pack: package.zip: cannot store both 'x' (from 'A/x') and 'x/' (from 'B/x'): 'x' would be both "
     "a file and a "
     "directory\n"},
    {{"package.zip", "gone\x1b]0;title\x07\x1b[2J\n"},
     "",
     "vorn-pack: package.zip: cannot read 'gone\\x1b]0;title\\x07\\x1b[2J\\x0a': No such file or "
     "directory\n"},
    {{"package.zip", "package.zip"},
     "",
     "vorn-pack: package.zip: 'package.zip' is the archive being written and cannot be packed into it\n"},
    {{"--password-file", "no\x1b[1mfile", "package.zip", "tree"},
     "",
     "vorn-pack: no\\x1b[1mfile: cannot open the password file: No such file or directory\n"},
    {{"--password-file", "nul-secret.txt", "package.zip", "tree"},
     "",
     "vorn-pack: nul-secret.txt: the password on its first line holds a NUL byte\n"},
#if !defined(_WIN32)  // an endless file, and a memory limit the tool runs under
    // Read no further than 64 KiB, however long the first line is.
    {{"--password-file", "/dev/zero", "package.zip", "tree"},
     kMemoryLimit,
     "vorn-pack: /dev/zero: the password on its first line holds a NUL byte\n"},
#endif
    {{"--password-file", "long-secret.txt", "package.zip", "tree"},
     "",
     "vorn-pack: long-secret.txt: the password on its first line is longer than 99 bytes, and 7-Zip "
     "cannot open packages with such a password\n"},
    {{"--password-env", "VORN_LONG_PW", "package.zip", "tree"},
     "VORN_LONG_PW=$(head -c 70000 /dev/zero | tr '\\0' p)",
     "vorn-pack: $VORN_LONG_PW: the password is longer than 99 bytes, and 7-Zip cannot open packages "
     "with such a password\n"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.arguments, c.prefix, "", false, c.temporaryFolder);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(archive_), previous) << c.message;
    EXPECT_TRUE(leftovers().empty()) << c.message;
  }
  std::filesystem::create_directory(dir_.path("dir.zip"));
  const ToolRun directory = run({"dir.zip", "tree"});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err, "vorn-pack: dir.zip: is a directory\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path("dir.zip")));
  EXPECT_TRUE(leftovers().empty());
  const ToolRun noParent = run({"no/such/package.zip", "tree"});
  EXPECT_EQ(noParent.status, 1);
  EXPECT_EQ(noParent.err.rfind("vorn-pack: no/such/package.zip: cannot create a file beside it: ", 0), 0u)
      << noParent.err;
}

// The --keep-paths hint was once picked by the message's text, so a missing
// item whose name held "would both be stored as" got it. It follows a clash
// of two items of one name, the writer's first failure, and nothing else.
TEST_F(VornPackTest, TheKeepPathsHintFollowsAClashOfTwoItemsNotTheMessagesText) {
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  const std::string previous = readFile(archive_);
  dir_.write("A/x", "file\n");
  dir_.write("B/x/in.txt", "in\n");
  dir_.write("C/x", "file\n");
  dir_.write("other/tree/c.txt", "c\n");
  const std::string hint = " (--keep-paths stores each under its path)";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"package.zip", "no such file, would both be stored as it"},
       "vorn-pack: package.zip: cannot read 'no such file, would both be stored as it': No such file or "
       "directory\n"},
      // Two items of one name, but a third cannot be read, which fails first.
      {{"package.zip", "tree", "other/tree", "missing.txt"},
       "vorn-pack: package.zip: cannot read 'missing.txt': No such file or directory\n"},
      // A file and a folder of one name meet before the two files do.
      {{"package.zip", "A/x", "B/x", "C/x"},
       "vorn-pack: package.zip: cannot store both 'x' (from 'A/x') and 'x/' (from 'B/x'): 'x' would be both "
       "a file and a directory\n"},
      {{"package.zip", "A/x", "C/x"},
       "vorn-pack: package.zip: 'A/x' and 'C/x' would both be stored as 'x'" + hint + "\n"},
      {{"package.zip", "tree", "other/tree"},
       "vorn-pack: package.zip: 'tree' and 'other/tree' would both be stored as 'tree/'" + hint + "\n"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(readFile(archive_), previous) << c.message;
    EXPECT_TRUE(leftovers().empty()) << c.message;
  }
}

TEST_F(VornPackTest, PackagesKeepModesExactTimesAndLinksAsTheUserHadThem) {
  VORN_SKIP_ON_WINDOWS("POSIX modes and symbolic links");
#if !defined(_WIN32)
  // As a user packs a tree: an executable, a private key, files of whole
  // and odd seconds, of 1970 and 2100, and links to a file, to a directory,
  // to nothing, and to a secret outside the tree.
  dir_.write("secret/shadow", "SECRET-OF-SOMEONE-ELSE");
  dir_.write("t/run.sh", "#!/bin/sh\n");
  dir_.write("t/key", "private");
  dir_.write("t/whole", "whole");
  dir_.write("t/odd", "odd");
  dir_.write("t/old", "old");
  dir_.write("t/future", "future");
  dir_.write("t/lib/libx.so.1", "library");
  const auto shell = runCommand(
      "cd " + shellQuoted(dir_.root().string()) +
      " && chmod 755 t/run.sh && chmod 600 t/key && chmod 750 t/lib"
      " && touch -d '2001-02-03 04:05:00' t/whole && touch -d '2001-02-03 04:05:07' t/odd"
      " && touch -d @86400 t/old && touch -d @4116038950 t/future"
      " && ln -s ../secret/shadow t/notes.txt && ln -s lib t/lib-link && ln -s libx.so.1 t/lib/libx.so"
      " && ln -s nowhere t/dangling && ln -s " +
      shellQuoted(dir_.path("secret")) + " t/secrets");
  ASSERT_EQ(shell.status, 0) << shell.output;

  const ToolRun result = run({"--manifest", "package.zip", "t"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(archive_).find("SECRET-OF-SOMEONE-ELSE"), std::string::npos);

  const auto entries = vorn_testing::attributesWithZipfile(archive_);
  EXPECT_EQ(entries.at("t/run.sh").mode, 0100755u);
  EXPECT_EQ(entries.at("t/key").mode, 0100600u);
  EXPECT_EQ(entries.at("t/lib/").mode, 040750u);
  EXPECT_EQ(entries.at("t/notes.txt").mode, 0120777u);
  EXPECT_EQ(entries.at("info.dat").mode, 0100644u);
  // touch -d took local time; the MS-DOS fields hold local time.
  EXPECT_EQ(entries.at("t/whole").dosTime, "2001-02-03 04:05:00");
  EXPECT_EQ(entries.at("t/odd").dosTime, "2001-02-03 04:05:08");

  // Extracted, the tree is what the user had: the same kinds, modes, times
  // and link targets.
  const auto source = vorn_testing::listExtracted(dir_.path("t"));
  for (const Extractor extractor : {Extractor::kBsdtar, Extractor::kUnzip}) {
    const std::string out = dir_.path(std::string("x-") + nameOf(extractor));
    const auto extracted = vorn_testing::extractWith(extractor, archive_, out);
    ASSERT_EQ(extracted.status, 0) << nameOf(extractor) << ": " << extracted.output;
    const auto tree = vorn_testing::listExtracted(out + "/t");
    ASSERT_EQ(tree.size(), source.size()) << nameOf(extractor);
    for (const auto& [name, had] : source) {
      const std::string what = std::string(nameOf(extractor)) + " " + name;
      ASSERT_EQ(tree.count(name), 1u) << what;
      const auto& got = tree.at(name);
      EXPECT_EQ(got.type, had.type) << what;
      if (had.type == 'l') {
        EXPECT_EQ(got.linkTarget, had.linkTarget) << what;
        continue;  // unzip leaves a link's own time as it was made
      }
      EXPECT_EQ(got.mode, had.mode) << what;
      EXPECT_EQ(got.mtime, had.mtime) << what;
    }
  }
#endif
}

TEST_F(VornPackTest, APasswordOf99BytesOpensWith7Zip) {
  const std::string password(99, 'p');
  dir_.write("secret.txt", password + "\n");
  ASSERT_EQ(run({"--password-file", "secret.txt", "package.zip", "tree"}).status, 0);
  EXPECT_EQ(testWith7z(archive_, password).status, 0);
  EXPECT_NE(testWith7z(archive_, password.substr(1)).status, 0);
}

// `find docs -name '*.pdf' | vorn-pack out.zip --files-from -`, the manual's
// own example, failed on two files of one name: --keep-paths stores each
// under its path; -C reads what follows from a folder, as tar does.
TEST_F(VornPackTest, KeepPathsStoresEachItemUnderItsPathAsGiven) {
  dir_.write("docs/2023/report.pdf", "2023\n");
  dir_.write("docs/2024/report.pdf", "2024\n");
  dir_.write("docs/notes.txt", "notes\n");
  dir_.write("pdfs.txt", "docs/2023/report.pdf\n./docs/2024/report.pdf\n");
  // (Not "nul.list": Windows keeps NUL, whatever follows the dot, for its
  // null device.)
  dir_.write("zero-separated.list", std::string("2023/report.pdf\0notes.txt\0", 25));
  dir_.write("patterns.txt", "*.pdf\r\n\nnotes*\n");
  using Names = std::set<std::string>;
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    Names entries;
  } cases[] = {
      {{"--keep-paths", "package.zip", "--files-from", "-"},
       "docs/2023/report.pdf\ndocs/2024/report.pdf\n",
       {"docs/2023/report.pdf", "docs/2024/report.pdf"}},
      {{"--keep-paths", "package.zip", "--files-from", "pdfs.txt"},
       "",
       {"docs/2023/report.pdf", "docs/2024/report.pdf"}},  // a leading "./" dropped
      {{"--keep-paths", "package.zip", "docs/2023", "tree/a.txt"},
       "",  // a tree under its path
       {"docs/2023/", "docs/2023/report.pdf", "tree/a.txt"}},
      {{"--keep-paths", "package.zip", "-C", "docs", "2024", "--directory=tree", "sub/b.txt"},
       "",
       {"2024/", "2024/report.pdf", "sub/b.txt"}},
      {{"package.zip", "-C", "docs", "2024/report.pdf", "notes.txt"}, "", {"report.pdf", "notes.txt"}},
      {{"--keep-paths", "--null", "package.zip", "-C", "docs", "--files-from", "zero-separated.list"},
       "",
       {"2023/report.pdf", "notes.txt"}},
      {{"--keep-paths", "--exclude-from", "patterns.txt", "package.zip", "docs", "tree"},
       "",
       {"docs/", "docs/2023/", "docs/2024/", "tree/", "tree/a.txt", "tree/sub/", "tree/sub/b.txt"}},
      {{"--exclude-from", "-", "package.zip", "tree"}, "sub\n", {"tree/", "tree/a.txt"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(archive_);
    const ToolRun result = run(c.arguments, "", c.input);
    ASSERT_EQ(result.status, 0) << c.arguments.back() << ": " << result.err;
    EXPECT_EQ(entryNames(archive_), c.entries) << c.arguments.back();
    EXPECT_EQ(testWith7z(archive_).status, 0);
  }
  // What bsdtar extracts is the tree as it was.
  ASSERT_EQ(run({"--keep-paths", "package.zip", "docs"}).status, 0);
  const auto extracted = runCommand("cd " + shellQuoted(dir_.root().string()) + " && mkdir x && cd x && " +
                                    vorn_testing::bsdtarProgram() + " -xf ../package.zip");
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(readFile(dir_.path("x/docs/2023/report.pdf")), "2023\n");
  EXPECT_EQ(readFile(dir_.path("x/docs/2024/report.pdf")), "2024\n");

  // Without it, the clash names --keep-paths; a path that cannot be kept is
  // a usage error naming it, from the command line or a list.
  std::filesystem::remove(archive_);
  const ToolRun clash = run({"package.zip", "--files-from", "pdfs.txt"});
  EXPECT_EQ(clash.status, 1);
  EXPECT_NE(
      clash.err.find("would both be stored as 'report.pdf' (--keep-paths stores each under its path)\n"),
      std::string::npos)
      << clash.err;
  // (A path the Windows harness leaves as it is, where it would hand the
  // program the Unix form of a scratch path.)
  const std::string absolute = "/no/such/a.txt";
  const struct {
    std::vector<std::string> arguments;
    std::string input, named;
  } refused[] = {
      {{"--keep-paths", "package.zip", absolute}, "", absolute},
      {{"--keep-paths", "package.zip", "tree/../tree/a.txt"}, "", "tree/../tree/a.txt"},
      {{"--keep-paths", "package.zip", "--files-from", "-"}, "tree/a.txt\n../x\n", "../x"},
      {{"--keep-paths", "package.zip", "-C", "tree/sub", ".."}, "", ".."},
  };
  for (const auto& c : refused) {
    const ToolRun result = run(c.arguments, "", c.input);
    EXPECT_EQ(result.status, 2) << c.named;
    EXPECT_EQ(
        result.err.substr(0, result.err.find('\n')),
        "vorn-pack: '" + c.named + "': --keep-paths stores no absolute path and none with a '..' component");
    EXPECT_FALSE(std::filesystem::exists(archive_));
  }
}

// "--keep-paths o.zip t t/one" once refused one file as two ("'t/one' and
// 't/one' would both be stored as 't/one'").
TEST_F(VornPackTest, WithKeepPathsAFileInATreeAmongTheItemsIsOneEntry) {
  // Every entry as Python's zipfile lists it, in order, repeats kept.
  const auto entryList = [&] {
    const auto listing = vorn_testing::listWithZipfile(archive_);
    EXPECT_EQ(listing.status, 0) << listing.output;
    std::vector<std::string> names;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find('\t')));
    std::sort(names.begin(), names.end());
    return names;
  };
  using Names = std::vector<std::string>;
  const Names tree{"tree/", "tree/a.txt", "tree/sub/", "tree/sub/b.txt"};
  const struct {
    std::vector<std::string> arguments;
    Names entries;
  } cases[] = {
      {{"--keep-paths", "package.zip", "tree", "tree/a.txt"}, tree},
      {{"--keep-paths", "package.zip", "tree/sub/b.txt", "tree"}, tree},  // either order
      {{"--keep-paths", "package.zip", "tree", "tree/sub", "./tree/sub/b.txt"}, tree},
      {{"--keep-paths", "package.zip", "tree/a.txt", "tree/a.txt"}, {"tree/a.txt"}},
      {{"--keep-paths", "package.zip", "-C", "tree", ".", "sub/b.txt"}, {"a.txt", "sub/", "sub/b.txt"}},
      // A folder the tree leaves out holds what is named in it all the same.
      {{"--keep-paths", "--exclude", "sub", "package.zip", "tree", "tree/sub/b.txt"},
       {"tree/", "tree/a.txt", "tree/sub/b.txt"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(archive_);
    const ToolRun result = run(c.arguments);
    ASSERT_EQ(result.status, 0) << c.arguments.back() << ": " << result.err;
    EXPECT_EQ(entryList(), c.entries) << c.arguments.back();
    EXPECT_EQ(testWith7z(archive_).status, 0);
  }
#if !defined(_WIN32)  // symbolic links as POSIX has them
  // A link in the tree is stored as the link; named as an item it is
  // followed: two entries of one name, which stays a clash.
  fs::create_symlink("a.txt", dir_.path("tree/link"));
  const ToolRun link = run({"--keep-paths", "package.zip", "tree", "tree/link"});
  EXPECT_EQ(link.status, 1);
  EXPECT_EQ(link.err,
            "vorn-pack: package.zip: 'tree/link' and 'tree/link' would both be stored as 'tree/link'\n");
#endif
}

// "DIR/." and "-C DIR ." pack what DIR holds at the root, with kept paths
// or without; the patterns of --exclude meet each entry there as anywhere.
TEST_F(VornPackTest, AFoldersContentsGoAtTheRootWithOrWithoutKeepPaths) {
  dir_.write("docs/x.txt", "x\n");
  std::filesystem::create_directories(dir_.root() / "vacant");
  using Names = std::set<std::string>;
  const Names tree = {"a.txt", "sub/", "sub/b.txt"};
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    Names entries;
  } cases[] = {
      {{"package.zip", "-C", "tree", "."}, "", tree},
      {{"--keep-paths", "package.zip", "-C", "tree", "."}, "", tree},
      {{"--keep-paths", "package.zip", "-C", "tree", "./"}, "", tree},
      {{"package.zip", "tree/."}, "", tree},
      {{"package.zip", "tree/./"}, "", tree},
      {{"--keep-paths", "package.zip", "tree/./"}, "", tree},
      {{"--keep-paths", "package.zip", "-C", "tree", "sub/."}, "", {"b.txt"}},
      // What follows the last "/./" is still what a kept path keeps.
      {{"--keep-paths", "package.zip", "tree/./sub"}, "", {"sub/", "sub/b.txt"}},
      {{"--keep-paths", "package.zip", "-C", "tree", "sub"}, "", {"sub/", "sub/b.txt"}},
      // "DIR/.." is the folder it leads to, under its name.
      {{"package.zip", "-C", "tree/sub", ".."}, "", {"tree/", "tree/a.txt", "tree/sub/", "tree/sub/b.txt"}},
      // Two folders merge at the root; a list's "." is its -C folder's.
      {{"package.zip", "-C", "tree", ".", "-C", "docs", "."}, "", {"a.txt", "sub/", "sub/b.txt", "x.txt"}},
      {{"--keep-paths", "package.zip", "-C", "tree", "--files-from", "-"}, ".\n", tree},
      {{"package.zip", "--files-from", "-"}, "tree/.\n", tree},
      {{"--exclude", "b.txt", "package.zip", "-C", "tree", "."}, "", {"a.txt", "sub/"}},
      {{"--exclude", "sub", "package.zip", "-C", "tree", "."}, "", {"a.txt"}},
      // The contents have no name of their own for a pattern to match.
      {{"--exclude", "*", "package.zip", "-C", "tree", "."}, "", {}},
      // An empty folder adds nothing; the package holds what else there is.
      {{"package.zip", "-C", "vacant", "."}, "", {}},
      {{"--manifest", "package.zip", "-C", "vacant", "."}, "", {"info.dat"}},
      {{"package.zip", "tree/a.txt", "-C", "vacant", "."}, "", {"a.txt"}},
      // The current folder's: the package, its working file and the
      // harness's own files left out.
      {{"--exclude", "std*.txt", "package.zip", "."},
       "",
       {"-dash.txt", "docs/", "docs/x.txt", "tree/", "tree/a.txt", "tree/sub/", "tree/sub/b.txt", "vacant/"}},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.arguments, "", c.input);
    const std::string what = c.arguments.front() + " ... " + c.arguments.back();
    ASSERT_EQ(result.status, 0) << what << ": " << result.err;
    EXPECT_EQ(result.err, "") << what;
    EXPECT_EQ(vorn_testing::entryNamesReadBack(archive_), c.entries) << what;
  }

  // A package inside the folder it packs holds the folder alone, run after
  // run: the old package is never packed into its successor.
  for (int run_ = 0; run_ < 2; ++run_) {
    const ToolRun inside = run({"tree/package.zip", "-C", "tree", "."});
    ASSERT_EQ(inside.status, 0) << inside.err;
    EXPECT_EQ(vorn_testing::entryNamesReadBack(dir_.path("tree/package.zip")), tree);
  }
}

// What cannot be packed from a folder's contents fails naming it, and the
// earlier package stays as it was.
TEST_F(VornPackTest, AFoldersContentsThatCannotBePackedFailNamingThem) {
  dir_.write("with-info/info.dat", "not the manifest\n");
  dir_.write("again/a.txt", "another alpha\n");
  ASSERT_EQ(run({"package.zip", "tree/a.txt"}).status, 0);
  const std::string earlier = readFile(archive_);
  const std::string tail = "the name of the package's manifest, which is added beside it\n";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--set", "k=v", "package.zip", "-C", "with-info", "."},
       "vorn-pack: package.zip: cannot pack '" + inFolder("with-info", ".") + "': '" + "with-info" +
           "' holds 'info.dat', which would be stored as 'info.dat', " + tail},
      // One look at the name, whatever the patterns would leave out.
      {{"--exclude", "info.dat", "--manifest", "package.zip", "-C", "with-info", "."},
       "vorn-pack: package.zip: cannot pack '" + inFolder("with-info", ".") +
           "': 'with-info' holds 'info.dat', which would be stored as 'info.dat', " + tail},
      {{"--keep-paths", "--manifest", "package.zip", "with-info/./"},
       "vorn-pack: package.zip: cannot pack 'with-info/./': 'with-info' holds 'info.dat', which would be "
       "stored as 'info.dat', " +
           tail},
      {{"--manifest", "package.zip", "with-info/info.dat"},
       "vorn-pack: package.zip: cannot pack 'with-info/info.dat': it would be stored as 'info.dat', " + tail},
      // Keeping paths would not part them: both go at the root.
      {{"package.zip", "-C", "tree", ".", "-C", "again", "."},
       "vorn-pack: package.zip: '" + inFolder("tree", "a.txt") + "' and '" + inFolder("again", "a.txt") +
           "' would both be stored as 'a.txt'\n"},
      {{"package.zip", "-C", "tree", "a.txt/."},
       "vorn-pack: package.zip: '" + inFolder("tree", "a.txt/.") +
           "' names what a directory "
           "holds, and '" +
           inFolder("tree", "a.txt") + "' is not a directory\n"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(readFile(archive_), earlier) << c.message;
    EXPECT_TRUE(leftovers().empty()) << c.message;
  }
}

// "-" once made a file named "-"; it writes the package to standard output.
TEST_F(VornPackTest, ADashAsArchiveWritesThePackageToStandardOutput) {
#if defined(_WIN32)
  GTEST_SKIP() << "the shell pipeline around the tool waits forever under this Wine harness; "
                  "vorn-pack.exe - writes the package to a redirected standard output when run by hand";
#endif
  fs::create_directories(dir_.path("tmp"));
  const auto piped = [&](const std::string& arguments, const std::string& input = "") {
    dir_.write("input.txt", input);
    return runCommand(
        "(cd " + shellQuoted(dir_.root().string()) + " && TMPDIR=" + shellQuoted(dir_.path("tmp")) + " " +
        vorn_testing::programCommand(VORN_PACK_PATH) + " " + arguments + " <input.txt >piped.zip 2>err.txt)");
  };
  const std::set<std::string>& tree = treeEntries_;
  ASSERT_EQ(piped("- tree").status, 0) << readFile(dir_.path("err.txt"));
  EXPECT_EQ(testWith7z(dir_.path("piped.zip")).status, 0);
  EXPECT_EQ(entryNames(dir_.path("piped.zip")), tree);
  EXPECT_FALSE(fs::exists(dir_.path("-")));
  // The listing goes to standard error then, and --test reads the package
  // back before a byte is sent; the password may come from standard input.
  ASSERT_EQ(piped("-v --test --password-file - - tree", "secret\n").status, 0)
      << readFile(dir_.path("err.txt"));
  EXPECT_EQ(testWith7z(dir_.path("piped.zip"), "secret").status, 0);
  EXPECT_NE(testWith7z(dir_.path("piped.zip"), "wrong").status, 0);
  const std::string listing = vorn_testing::programOutput(readFile(dir_.path("err.txt")));
  EXPECT_NE(listing.find("  tree/sub/b.txt\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("standard output: tested, 4 entries read back clean\n"), std::string::npos)
      << listing;
#if !defined(_WIN32)                            // Wine gives the program its own temporary folder
  EXPECT_TRUE(fs::is_empty(dir_.path("tmp")));  // nothing staged is left
#endif
  // Standard input cannot give both the password and the list.
  const ToolRun both = run({"--password-file", "-", "--files-from", "-", "-"}, "", "x\n");
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err.substr(0, both.err.find('\n')),
            "vorn-pack: standard input can give only one of --password-file -, --files-from - and "
            "--exclude-from -");
#if !defined(_WIN32)  // a pseudo-terminal, which a program under Wine cannot be given as its console
  // Never onto a terminal.
  static const char kScript[] =
      "import os, subprocess, sys\n"
      "master, slave = os.openpty()\n"
      "tool = subprocess.run([sys.argv[1], '-', sys.argv[2]], stdout=slave, stderr=subprocess.PIPE)\n"
      "print(tool.returncode, tool.stderr.decode().splitlines()[0])\n";
  const auto terminal = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " +
                                   shellQuoted(VORN_PACK_PATH) + " " + shellQuoted(dir_.path("tree")));
  EXPECT_EQ(terminal.output, "2 vorn-pack: '-' writes the package to standard output, which is a terminal\n");
#endif
}

// A document that is a ZIP archive, given as ARCHIVE (the two arguments
// swapped), once lost its content to the package.
TEST_F(VornPackTest, AZipBasedDocumentIsReplacedOnlyWithForce) {
  // Each document as its program writes it: the members that tell.
  static const char kScript[] =
      "import sys, zipfile\n"
      "docs = {\n"
      "  'thesis.docx': [('[Content_Types].xml', '<Types/>'), ('word/document.xml', '<w/>')],\n"
      "  'sheet.xlsx': [('_rels/.rels', '<r/>'), ('[Content_Types].xml', '<Types/>')],\n"
      "  'letter.odt': [('mimetype', 'application/vnd.oasis.opendocument.text'), ('content.xml', '<c/>')],\n"
      "  'book.epub': [('mimetype', 'application/epub+zip'), ('META-INF/container.xml', '<c/>')],\n"
      "  'tool.jar': [('META-INF/MANIFEST.MF', 'Manifest-Version: 1.0\\n'), ('A.class', 'x')],\n"
      "  'app.apk': [('AndroidManifest.xml', 'x'), ('META-INF/MANIFEST.MF', 'x'), ('classes.dex', 'x')],\n"
      "  'store.msix': [('AppxManifest.xml', '<Package/>'), ('app.exe', 'x')],\n"
      "  'lib.whl': [('vorn/__init__.py', ''), ('vorn-1.0.dist-info/WHEEL', 'Wheel-Version: 1.0\\n')],\n"
      "  'old.egg': [('EGG-INFO/PKG-INFO', 'Name: x\\n'), ('x.py', '')],\n"
      "  'addon.xpi': [('manifest.json', '{\"manifest_version\": 2, \"name\": \"x\"}'), ('a.js', '')],\n"
      "  'legacy.xpi': [('install.rdf', '<RDF/>'), ('chrome.manifest', '')],\n"
      "  'places.kmz': [('doc.kml', '<kml/>'), ('files/icon.png', 'x')],\n"
      "  'app.ipa': [('Payload/App.app/Info.plist', '<plist/>'), ('Payload/App.app/App', 'x')],\n"
      "  'site.war': [('index.jsp', 'x'), ('WEB-INF/web.xml', '<web-app/>')],\n"
      "  'suite.ear': [('META-INF/application.xml', '<application/>'), ('site.war', 'x')],\n"
      "  'lib.aar': [('AndroidManifest.xml', 'x'), ('classes.jar', 'x')],\n"
      "  'app.aab': [('BundleConfig.pb', 'x'), ('base/manifest/AndroidManifest.xml', 'x')],\n"
      "  'tool.vsix': [('extension.vsixmanifest', '<x/>'), ('[Content_Types].xml', '<Types/>')],\n"
      "  'lib.nupkg': [('_rels/.rels', 'x'), ('Lib.nuspec', '<package/>'), ('[Content_Types].xml', 'x')],\n"
      "  'textures.zip': [('pack.mcmeta', '{\"pack\": {}}'), ('assets/a.png', 'x')],\n"
      "  'talk.key': [('Index/Document.iwa', 'x'), ('Data/a.png', 'x')],\n"
      "  'image.ora': [('mimetype', 'image/openraster'), ('stack.xml', '<image/>')],\n"
      "  'webapp.zip': [('manifest.json', '{\"name\": \"x\", \"start_url\": \"/\"}'), ('a.js', '')],\n"
      "  'payload.zip': [('Payload/readme.txt', 'x')],\n"
      "}\n"
      "for name, members in docs.items():\n"
      "  with zipfile.ZipFile(name, 'w') as z:\n"
      "    for member, text in members: z.writestr(member, text)\n";
  runPython(kScript);
  const struct {
    const char* name;
    const char* looks;
  } cases[] = {
      {"thesis.docx", "an Office Open XML document, such as .docx or .xlsx ([Content_Types].xml)"},
      {"sheet.xlsx", "an Office Open XML document, such as .docx or .xlsx ([Content_Types].xml)"},
      {"letter.odt", "an OpenDocument file, such as .odt or .ods (its first member mimetype)"},
      {"book.epub", "an EPUB book (its first member mimetype)"},
      {"tool.jar", "a Java archive (META-INF/MANIFEST.MF)"},
      {"app.apk", "an Android package (AndroidManifest.xml)"},
      {"store.msix", "a Windows app package (AppxManifest.xml)"},
      {"lib.whl", "a Python wheel, .whl (NAME.dist-info/)"},
      {"old.egg", "a Python egg, .egg (EGG-INFO/)"},
      {"addon.xpi", "a browser extension, such as .xpi or .crx (manifest.json)"},
      {"legacy.xpi", "a browser extension, .xpi (install.rdf)"},
      {"places.kmz", "a KMZ map, .kmz (doc.kml)"},
      {"app.ipa", "an iOS app, .ipa (Payload/NAME.app/)"},
      {"site.war", "a Java web application, .war (WEB-INF/)"},
      {"suite.ear", "a Java enterprise application, .ear (META-INF/application.xml)"},
      {"lib.aar", "an Android package (AndroidManifest.xml)"},
      {"app.aab", "an Android app bundle, .aab (BundleConfig.pb)"},
      {"tool.vsix", "a Visual Studio extension, .vsix (extension.vsixmanifest)"},
      {"lib.nupkg", "a NuGet package, .nupkg (NAME.nuspec)"},
      {"textures.zip", "a Minecraft resource or data pack (pack.mcmeta)"},
      {"talk.key", "an iWork document, such as .pages or .key (Index/Document.iwa)"},
      {"image.ora", "a document (its first member mimetype)"},
  };
  for (const auto& c : cases) expectLeftAsItIs(c.name, c.looks);
  // --force replaces any ZIP archive, and only a ZIP archive.
  const ToolRun forced = run({"--force", "thesis.docx", "tree"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(testWith7z(dir_.path("thesis.docx")).status, 0);
  EXPECT_EQ(entryNames(dir_.path("thesis.docx")), treeEntries_);
  dir_.write("notes.txt", "my notes\n");
  const ToolRun text = run({"--force", "notes.txt", "tree"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, "vorn-pack: notes.txt: is not a ZIP archive, and is left as it is\n");
  EXPECT_EQ(readFile(dir_.path("notes.txt")), "my notes\n");
  // A web app's manifest.json names no manifest_version, and a folder
  // Payload/ holds no app: ZIP archives such as a package holds.
  for (const char* name : {"webapp.zip", "payload.zip"}) {
    const ToolRun replaced = run({name, "tree"});
    EXPECT_EQ(replaced.status, 0) << name << ": " << replaced.err;
    EXPECT_EQ(entryNames(dir_.path(name)), treeEntries_);
  }
  // A package whose first entry is a file named mimetype that holds no
  // media type is a package still.
  dir_.write("mimetype", "not a media type\n");
  ASSERT_EQ(run({"package.zip", "mimetype", "tree"}).status, 0);
  const ToolRun again = run({"package.zip", "mimetype", "tree"});
  EXPECT_EQ(again.status, 0) << again.err;
}

// A program with a ZIP archive appended (a self-extracting archive) whose
// offsets zip -A had adjusted was once replaced by a package of 129 bytes.
TEST_F(VornPackTest, AFileWithBytesBeforeItsZipArchiveIsReplacedOnlyWithForce) {
  // Each as its maker leaves it: the archive's offsets adjusted to the
  // file (Python's append mode, as zip -A), or counted from the archive's
  // own start (the archive merely appended), ZIP64 end records among them.
  static const char kScript[] =
      "import io, os, zipapp, zipfile\n"
      "def archive(zip64=False, comment=b''):\n"
      "  out = io.BytesIO()\n"
      "  saved = zipfile.ZIP_FILECOUNT_LIMIT\n"
      "  if zip64: zipfile.ZIP_FILECOUNT_LIMIT = 0\n"
      "  with zipfile.ZipFile(out, 'w') as z:\n"
      "    z.writestr('inside.txt', 'inside')\n"
      "    z.comment = comment\n"
      "  zipfile.ZIP_FILECOUNT_LIMIT = saved\n"
      "  return out.getvalue()\n"
      "program = b'MZ\\x90\\x00' + bytes(range(256)) * 40\n"
      "open('setup.exe', 'wb').write(program)\n"
      "with zipfile.ZipFile('setup.exe', 'a') as z: z.writestr('inside.txt', 'inside')\n"
      "open('appended.exe', 'wb').write(program + archive(comment=b'made by a packer'))\n"
      "open('tool', 'wb').write(b'\\x7fELF\\x02\\x01\\x01' + bytes(4000) + archive())\n"
      "open('tool-mac', 'wb').write(b'\\xcf\\xfa\\xed\\xfe' + bytes(4000) + archive())\n"
      "open('ext.crx', 'wb').write(b'Cr24\\x03\\x00\\x00\\x00\\x10\\x00\\x00\\x00' + bytes(16) + archive())\n"
      "open('data.bin', 'wb').write(bytes(1000) + archive(zip64=True))\n"
      "os.mkdir('app')\n"
      "open('app/__main__.py', 'w').write('print(1)\\n')\n"
      "zipapp.create_archive('app', 'app.pyz', interpreter='/usr/bin/env python3')\n";
  runPython(kScript);
  const struct {
    const char* name;
    const char* looks;
  } cases[] = {
      {"setup.exe", "a Windows program with a ZIP archive inside, such as a self-extracting archive"},
      {"appended.exe", "a Windows program with a ZIP archive inside, such as a self-extracting archive"},
      {"tool", "a program with a ZIP archive inside"},
      {"tool-mac", "a macOS program with a ZIP archive inside"},
      {"ext.crx", "a Chrome extension, .crx (its header Cr24)"},
      {"app.pyz", "a script with a ZIP archive inside, such as a Python zip application"},
      {"data.bin", "a file with other bytes before its ZIP archive"},
  };
  for (const auto& c : cases) {
    // A reader finds the archive in each, where the tool is to find it.
    const auto listed = vorn_testing::listWithZipfile(dir_.path(c.name));
    ASSERT_EQ(listed.status, 0) << c.name << ": " << listed.output;
    expectLeftAsItIs(c.name, c.looks);
  }
  for (const char* name : {"setup.exe", "appended.exe", "data.bin"}) {
    const ToolRun forced = run({"--force", name, "tree"});
    EXPECT_EQ(forced.status, 0) << name << ": " << forced.err;
    EXPECT_EQ(testWith7z(dir_.path(name)).status, 0) << name;
    EXPECT_EQ(entryNames(dir_.path(name)), treeEntries_);
  }
  // A program that holds no archive is no ZIP archive, --force or not.
  dir_.write("plain.exe", std::string("MZ\x90\0", 4) + std::string(5000, 'p'));
  const ToolRun plain = run({"--force", "plain.exe", "tree"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, "vorn-pack: plain.exe: is not a ZIP archive, and is left as it is\n");
}

#if !defined(_WIN32)  // symbolic links as POSIX has them
// A link as ARCHIVE was once replaced by a regular file, while the package
// it pointed to kept its old content.
TEST_F(VornPackTest, ThroughALinkTheFileItPointsToIsReplacedAndTheLinkStays) {
  fs::create_directories(dir_.path("real"));
  ASSERT_EQ(run({"real/old.zip", "tree/a.txt"}).status, 0);
  ASSERT_EQ(::chmod(dir_.path("real/old.zip").c_str(), 0640), 0);
  fs::create_symlink("real/old.zip", dir_.path("link.zip"));  // relative, through a second link
  fs::create_symlink("link.zip", dir_.path("chain.zip"));
  fs::create_symlink(dir_.path("real/new.zip"), dir_.path("dangling.zip"));  // absolute, to nothing yet
  const std::set<std::string>& tree = treeEntries_;
  const auto filesInReal = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path("real"))) names.insert(entry.path().filename());
    return names;
  };
  for (const char* link : {"chain.zip", "link.zip"}) {
    const ToolRun result = run({link, "tree"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(dir_.path("link.zip")));
    EXPECT_TRUE(fs::is_symlink(dir_.path("chain.zip")));
    EXPECT_EQ(fs::read_symlink(dir_.path("link.zip")), "real/old.zip");
    EXPECT_EQ(entryNames(dir_.path("real/old.zip")), tree) << link;
    EXPECT_EQ(accessOf(dir_.path("real/old.zip")).mode, 0640u) << link;  // the kept mode, the file's
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(filesInReal(), std::set<std::string>{"old.zip"});  // staged beside it, and gone
  }
  // A dangling link gets its target created.
  ASSERT_EQ(run({"dangling.zip", "tree"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_.path("dangling.zip")));
  EXPECT_EQ(entryNames(dir_.path("real/new.zip")), tree);
  EXPECT_EQ(testWith7z(dir_.path("dangling.zip")).status, 0);
  // A loop, and a link to what is no package, are refused and left alone.
  fs::create_symlink("loop.zip", dir_.path("loop.zip"));
  dir_.write("notes.txt", "my notes\n");
  fs::create_symlink("notes.txt", dir_.path("to-notes.zip"));
  const ToolRun loop = run({"loop.zip", "tree"});
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(loop.err, "vorn-pack: loop.zip: " + std::string(std::strerror(ELOOP)) + "\n");
  EXPECT_EQ(fs::read_symlink(dir_.path("loop.zip")), "loop.zip");
  const ToolRun notes = run({"--force", "to-notes.zip", "tree"});
  EXPECT_EQ(notes.status, 1);
  EXPECT_EQ(notes.err, "vorn-pack: to-notes.zip: is not a ZIP archive, and is left as it is\n");
  EXPECT_EQ(readFile(dir_.path("notes.txt")), "my notes\n");
  EXPECT_TRUE(fs::is_symlink(dir_.path("to-notes.zip")));
  EXPECT_TRUE(leftovers().empty());
}
#endif

TEST_F(VornPackTest, RefusesToReplaceWhatIsNotAPackageAndLeavesItAsItIs) {
  VORN_SKIP_ON_WINDOWS("FIFOs, sockets and devices as POSIX has them");
#if !defined(_WIN32)
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  const std::string package = readFile(archive_);
  dir_.write("notes.txt", "my notes\n");
  dir_.write("empty.zip", "");
  dir_.write("torn.zip", package.substr(0, package.size() / 2));
  ASSERT_EQ(::mkfifo(dir_.path("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir_.path("nulldev"));
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir_.path("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Case {
    std::string name, what;
  };
  std::vector<Case> cases = {
      {"notes.txt", "is not a ZIP archive"},  // ARCHIVE and ITEM swapped
      {"empty.zip", "is not a ZIP archive"},
      {"torn.zip", "is not a ZIP archive"},
      {"nulldev", "is a character device, not a ZIP archive"},  // a link to /dev/null
      {"fifo", "is a FIFO, not a ZIP archive"},
      {"socket", "is a socket, not a ZIP archive"},
  };
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod(dir_.path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    cases.push_back({"device", "is a character device, not a ZIP archive"});
  }
  // What is at a name, told apart to the byte.
  const auto state = [&](const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::lstat(dir_.path(name).c_str(), &info), 0) << name;
    std::string text = std::to_string(info.st_mode) + " " + std::to_string(info.st_ino) + " " +
                       std::to_string(info.st_rdev) + " " + std::to_string(info.st_mtime);
    if (S_ISREG(info.st_mode)) text += " " + readFile(dir_.path(name));
    if (S_ISLNK(info.st_mode)) text += " -> " + fs::read_symlink(dir_.path(name)).string();
    return text;
  };
  for (const Case& c : cases) {
    const std::string before = state(c.name);
    for (const bool force : {false, true}) {  // --force or not
      const ToolRun result = force ? run({"--force", c.name, "tree"}) : run({c.name, "tree"});
      EXPECT_EQ(result.status, 1) << c.name;
      EXPECT_EQ(result.err, "vorn-pack: " + c.name + ": " + c.what + ", and is left as it is\n");
      EXPECT_EQ(state(c.name), before);
      EXPECT_TRUE(leftovers().empty()) << c.name;
    }
  }
  ::close(listening);
  // A package is replaced, the 22-byte empty one included.
  dir_.write("empty-package.zip", std::string("PK\5\6", 4) + std::string(18, '\0'));
  const ToolRun replaced = run({"empty-package.zip", "tree"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(testWith7z(dir_.path("empty-package.zip")).status, 0);
#endif
}

TEST_F(VornPackTest, AReplacedPackageKeepsItsPermissionsAndGroup) {
  VORN_SKIP_ON_WINDOWS("POSIX permission bits, groups and the umask");
#if !defined(_WIN32)
  const bool root = ::geteuid() == 0;
  const gid_t mine = ::getegid();
  const gid_t other = root ? 65534 : mine;  // root may give any group
  const Access cases[] = {{0600, mine}, {0640, other}, {0664, other}, {0444, mine}, {02770, other}};
  for (const Access& access : cases) {
    ASSERT_EQ(run({"package.zip", "tree/a.txt"}).status, 0);
    ASSERT_EQ(::chown(archive_.c_str(), static_cast<uid_t>(-1), access.group), 0);
    ASSERT_EQ(::chmod(archive_.c_str(), access.mode), 0);
    const ToolRun result = run({"package.zip", "tree"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(accessOf(archive_), access);
    EXPECT_EQ(vorn_testing::listWithZipfile(archive_).output.find("ERROR"), std::string::npos);
    EXPECT_NE(vorn_testing::listWithZipfile(archive_).output.find("sub/b.txt"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
  }
  // A new package gets what any new file gets.
  const struct {
    const char* umask;
    unsigned mode;
  } fresh[] = {{"umask 022;", 0644}, {"umask 027;", 0640}, {"umask 077;", 0600}};
  for (const auto& c : fresh) {
    fs::remove(archive_);
    ASSERT_EQ(run({"package.zip", "tree"}, c.umask).status, 0);
    EXPECT_EQ(accessOf(archive_), (Access{c.mode, mine})) << c.umask;
  }
#endif
}

#if defined(_WIN32)
TEST_F(VornPackTest, AReplacedPackageKeepsItsAttributes) {
  // Windows' counterpart of the permissions and group: the attributes a user
  // sets. Windows itself refuses to replace a read-only file.
  const std::wstring package(archive_.begin(), archive_.end());  // the scratch paths are ASCII
  constexpr DWORD kUserSet = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_READONLY}, kUserSet, DWORD{FILE_ATTRIBUTE_HIDDEN}}) {
    ASSERT_EQ(run({"package.zip", "tree/a.txt"}).status, 0);
    ASSERT_NE(SetFileAttributesW(package.c_str(), attributes), 0);
    const ToolRun result = run({"package.zip", "tree"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(GetFileAttributesW(package.c_str()) & kUserSet, attributes);
    EXPECT_NE(vorn_testing::listWithZipfile(archive_).output.find("sub/b.txt"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
    // A failed run leaves the package and its attributes as they were.
    EXPECT_EQ(run({"package.zip", "missing.txt"}).status, 1);
    EXPECT_EQ(GetFileAttributesW(package.c_str()) & kUserSet, attributes);
    EXPECT_NE(vorn_testing::listWithZipfile(archive_).output.find("sub/b.txt"), std::string::npos);
    ASSERT_NE(SetFileAttributesW(package.c_str(), FILE_ATTRIBUTE_NORMAL), 0);
  }
  // A new package gets what any new file gets.
  fs::remove(archive_);
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  EXPECT_EQ(GetFileAttributesW(package.c_str()) & kUserSet, 0u);
}
#endif

TEST_F(VornPackTest, AGroupTheUserIsNotInIsNotGivenNorAreItsBits) {
  VORN_SKIP_ON_WINDOWS("POSIX groups and the user nobody");
#if !defined(_WIN32)
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the package to another user";
  // nobody replaces its own package, which root gave the group root.
  ASSERT_EQ(run({"package.zip", "tree/a.txt"}).status, 0);
  ASSERT_EQ(::chmod(archive_.c_str(), 0660), 0);
  for (const auto& entry : fs::recursive_directory_iterator(dir_.root()))
    ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 0), 0);
  ASSERT_EQ(::chown(dir_.root().c_str(), 65534, 65534), 0);
  const ToolRun result = run({"package.zip", "tree"}, "setpriv --reuid=65534 --regid=65534 --clear-groups");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(accessOf(archive_), (Access{0600, 65534}));
  EXPECT_EQ(testWith7z(archive_).status, 0);
#endif
}

TEST_F(VornPackTest, PackageNamesUpToTheNameLimitWork) {
  // The staging name adds 17 bytes and the writer's working file 17 more;
  // both are cut short to fit in 255.
  for (const std::size_t length : {221u, 222u, 250u, 255u}) {
    const std::string name = std::string(length - 4, 'p') + ".zip";
    const ToolRun result = run({"--set", "k=v", name, "tree"});
    EXPECT_EQ(result.status, 0) << length << ": " << result.err;
    EXPECT_EQ(testWith7z(dir_.path(name)).status, 0) << length;
    EXPECT_TRUE(leftovers().empty()) << length;
    fs::remove(dir_.path(name));
  }
}

TEST_F(VornPackTest, ManifestOptionsApplyInTheOrderGiven) {
  const struct {
    std::vector<std::string> options;
    std::string manifest;
  } cases[] = {
      {{"--set", "command0=a", "--command", "b", "c"}, "action1:c\r\ncommand0:a\r\ncommand1:b\r\n"},
      {{"--command", "b", "c", "--set", "command0=a"}, "action0:c\r\ncommand0:a\r\n"},
      {{"--registry-key", "A", "--registry-key", "B"}, "registry-key:B\r\n"},
      {{"--registry-key", "A", "--set", "registry-key=B"}, "registry-key:B\r\n"},
      {{"--set", "registry-key=B", "--registry-key", "A"}, "registry-key:A\r\n"},
      {{"--set", "run=C:\\setup.exe", "--set", "k=a=b"}, "k:a=b\r\nrun:C:\\setup.exe\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"package.zip", "tree"});
    const ToolRun result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(manifest(), c.manifest) << c.options[0];
  }
}

TEST_F(VornPackTest, ManifestTextsThatWouldAddLinesAreUsageErrors) {
  ASSERT_EQ(run({"--set", "k=v", "package.zip", "tree"}).status, 0);
  const std::string previous = readFile(archive_);
  const char kWhy[] =
      ": the manifest cannot store it (a key may not be empty or hold ':', CR, LF or NUL; a value may not "
      "hold CR, LF or NUL)\n";
  const struct {
    std::vector<std::string> options;
    std::string named;  // how the message names the option
  } cases[] = {
      {{"--set", "title=x\r\ncommand0:evil.exe"}, "--set 'title=x\\x0d\\x0acommand0:evil.exe'"},
      {{"--set", "a:b=x"}, "--set 'a:b=x'"},
      {{"--set", "=x"}, "--set '=x'"},
      {{"--set", "line\nbreak=x"}, "--set 'line\\x0abreak=x'"},
      {{"--set", "k=x\ry"}, "--set 'k=x\\x0dy'"},
      {{"--registry-key", "HKLM\ncommand0:evil.exe"}, "--registry-key 'HKLM\\x0acommand0:evil.exe'"},
      {{"--command", "setup.exe\r", "install"}, "--command 'setup.exe\\x0d' 'install'"},
      {{"--command", "setup.exe", "in\nstall"}, "--command 'setup.exe' 'in\\x0astall'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"package.zip", "tree"});
    const ToolRun result = run(arguments);
    EXPECT_EQ(result.status, 2) << c.named;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), "vorn-pack: " + c.named + kWhy);
    EXPECT_NE(result.err.find("Usage: vorn-pack"), std::string::npos);
    EXPECT_EQ(readFile(archive_), previous) << c.named;
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(VornPackTest, NamesOutsideAsciiInArgumentsTreesAndMessages) {
  // What a user types, in UTF-8 on the command line: a name the code page
  // has packs under its UTF-8 name and is shown in messages in the 8-bit
  // text of the process (the code page on Windows, where stderr here is a
  // file and there is no console); one it lacks is refused by name.
  static const char kNames[] =
      "import sys, zipfile\n"
      "print(' '.join(i.filename.encode('utf-8').hex() for i in zipfile.ZipFile(sys.argv[1]).infolist()))\n";
  const auto hexOf = [](const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
  };
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    SCOPED_TRACE(name.script);
    const std::string n = name.utf8, tree = std::string("tr-") + name.script;
    for (const std::string& file : {n + ".txt", tree + "/" + n + ".txt"}) {
      const std::filesystem::path path = dir_.root() / vorn_testing::pathFromUtf8(file);
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << file;
    }
    std::string native;
    const bool representable = vorn_testing::nativeFromUtf8(n, native);
    const std::string archive = std::string("names-") + name.script + ".zip";

    const ToolRun packed = run({"--quiet", "--set", "k=" + n, archive, n + ".txt", tree}, "", "", true);
    if (representable) {
      ASSERT_EQ(packed.status, 0) << packed.err;
      EXPECT_EQ(packed.err, "");
      const auto listed = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kNames) + " " +
                                     shellQuoted(dir_.path(archive)));
      EXPECT_EQ(listed.output, hexOf(n + ".txt") + " " + hexOf(tree + "/") + " " +
                                   hexOf(tree + "/" + n + ".txt") + " " + hexOf("info.dat") + "\n");
      EXPECT_EQ(vorn_testing::readWithZipfile(dir_.path(archive), "info.dat").output, "k:" + native + "\r\n");

      const ToolRun missing = run({archive, n + "-missing.txt"}, "", "", true);
      EXPECT_EQ(missing.status, 1);
      EXPECT_EQ(missing.err, "vorn-pack: " + archive + ": cannot read '" + native +
                                 "-missing.txt': No such file or directory\n");
    } else {
      // Windows only: the argument has no form in the code page.
      EXPECT_EQ(packed.status, 1);
      EXPECT_NE(packed.err.find("': the argument has characters that code page " +
                                std::to_string(vorn_testing::codePage()) + " lacks\n"),
                std::string::npos)
          << packed.err;
      EXPECT_FALSE(std::filesystem::exists(dir_.path(archive)));
      // The tree is named in ASCII; a name inside it fails the package.
      const ToolRun inTree = run({archive, tree}, "", "", true);
      EXPECT_EQ(inTree.status, 1);
      EXPECT_NE(inTree.err.find("vorn-pack: " + archive + ": cannot read '" + tree + "\\"), std::string::npos)
          << inTree.err;
      EXPECT_NE(inTree.err.find("cannot be converted"), std::string::npos) << inTree.err;
      EXPECT_FALSE(std::filesystem::exists(dir_.path(archive)));
    }
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(VornPackTest, UsageErrorsPrintTheUsageAndExitTwo) {
  const std::vector<std::string> cases[] = {
      {},
      {"package.zip"},
      {"--bogus", "package.zip", "tree"},
      {"--set", "novalue", "package.zip", "tree"},
      {"--command", "only-command"},
      {"--registry-key"},
      {"--password-env", "A", "--password-file", "B", "package.zip", "tree"},
      {"package.zip", ""},
  };
  for (const auto& arguments : cases) {
    const ToolRun result = run(arguments);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.err.rfind("vorn-pack: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("Usage: vorn-pack [OPTIONS] ARCHIVE ITEM..."), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(archive_));
  }
  const ToolRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--password-file FILE"), std::string::npos);
  const ToolRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vorn-pack ", 0), 0u);
}

#if defined(_WIN32)
// A file another program holds (open, shared with no one) is said to be in
// use, naming it: an item, which fails the package, and the package it
// would replace, which is kept as it was.
TEST_F(VornPackTest, AFileAnotherProgramHoldsIsInUse) {
  {
    vorn_testing::HeldFile held(dir_.path("tree/a.txt"));
    ASSERT_TRUE(held.held());
    const ToolRun result = run({"package.zip", "tree"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vorn-pack: package.zip: 'tree\\a.txt' is in use by another program\n");
    EXPECT_FALSE(fs::exists(archive_));
  }
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  const std::string before = readFile(archive_);
  {
    vorn_testing::HeldFile held(archive_);
    ASSERT_TRUE(held.held());
    const ToolRun result = run({"package.zip", "tree/sub"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vorn-pack: 'package.zip' is in use by another program\n");
  }
  EXPECT_EQ(readFile(archive_), before);
  EXPECT_TRUE(leftovers().empty());
}
#endif

// Every line of the help fits a terminal of 80 columns, and its last line
// sends the reader to the manual: man's page, or on Windows the page's text
// in the folder the tool comes in.
TEST_F(VornPackTest, HelpFitsEightyColumnsAndEndsWithWhereTheManualIs) {
  const ToolRun help = run({"--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  std::istringstream lines(help.out);
  std::string line, last;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_LE(line.size(), 80u) << line;
    last = line;
  }
#if defined(_WIN32)
  const std::string manual = "See share\\doc\\vorn\\vorn-pack.txt in vorn's folder.";
#else
  const std::string manual = "See vorn-pack(1).";
#endif
  EXPECT_EQ(last.substr(last.size() >= manual.size() ? last.size() - manual.size() : 0), manual) << last;
}

TEST_F(VornPackTest, FallsBackToFewerThreadsWhenResourcesRunShort) {
  VORN_SKIP_ON_WINDOWS("resource limits (ulimit) on the tool, which Windows has not");
#if !defined(_WIN32)
  // The sanitizers need address space and descriptors of their own (a pipe
  // to tell whether memory can be read), and report falsely without them.
  if (kUnderSanitizers) GTEST_SKIP() << "the sanitizers cannot run under these limits";
  ASSERT_EQ(
      runCommand("cd " + shellQuoted(dir_.root().string()) +
                 " && mkdir many && for i in $(seq 150); do head -c 100000 /dev/urandom > many/f$i; done")
          .status,
      0);
  for (const std::string limit : {"ulimit -n 16;", "ulimit -v 500000;"}) {
    for (const char* threads : {"64", "4"}) {
      fs::remove(archive_);
      const ToolRun result = run({"--threads", threads, "package.zip", "many", "tree"}, limit);
      EXPECT_EQ(result.status, 0) << limit << " " << threads;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(testWith7z(archive_).status, 0) << limit << " " << threads;
      EXPECT_TRUE(leftovers().empty());
    }
  }
  const auto extracted =
      runCommand(vorn_testing::bsdtarProgram() + " -xOf " + shellQuoted(archive_) + " many/f77");
  EXPECT_TRUE(extracted.output == readFile(dir_.path("many/f77")));
#endif
}

// A write past the file size limit used to end the tool by SIGXFSZ, with
// no message and its working files left; it is now a failed write like
// any other: one line, status 1, the old package kept, nothing beside it.
TEST_F(VornPackTest, FileSizeLimitFailsTheWriteWithAMessageAndLeavesNothing) {
  VORN_SKIP_ON_WINDOWS("file size limits (ulimit -f) on the tool, which Windows has not");
#if !defined(_WIN32)
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  const std::string previous = readFile(archive_);
  ASSERT_EQ(runCommand("head -c 3000000 /dev/urandom > " + shellQuoted(dir_.path("big.bin"))).status, 0);
  for (const char* manifest : {"", "k=v"}) {
    std::vector<std::string> arguments{"package.zip", "big.bin"};
    if (manifest[0] != '\0') arguments.insert(arguments.begin(), {"--set", manifest});
    const ToolRun result = run(arguments, "ulimit -f 1000;");  // 1000 blocks of 512 bytes
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("vorn-pack: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(readFile(archive_) == previous);
    EXPECT_TRUE(leftovers().empty());
  }
#endif
}

// Two runs at once to one package: neither takes the other's working file
// for a leftover, both succeed, and the package is one of theirs.
TEST_F(VornPackTest, TwoRunsAtOnceToOnePackageBothSucceed) {
  VORN_SKIP_ON_WINDOWS("runs two tools at once from a POSIX shell");
#if !defined(_WIN32)
  ASSERT_EQ(runCommand("head -c 20000000 /dev/urandom > " + shellQuoted(dir_.path("big.bin"))).status, 0);
  const std::string tool = vorn_testing::programCommand(VORN_PACK_PATH);
  for (int round = 0; round < 5; ++round) {
    const auto both = runCommand("cd " + shellQuoted(dir_.root().string()) + " && (" + tool +
                                 " -q --set k=v package.zip big.bin tree & " + tool +
                                 " -q package.zip tree big.bin; a=$?; wait $!; b=$?; echo \"$a $b\")");
    EXPECT_EQ(both.output, "0 0\n") << round;
    EXPECT_EQ(testWith7z(archive_).status, 0) << round;
    EXPECT_TRUE(leftovers().empty()) << round;
  }
#endif
}

TEST_F(VornPackTest, NoProgressOutputOnAPipe) {
  // Large enough to take longer than the quiet period on this machine.
  ASSERT_EQ(runCommand("head -c 60000000 /dev/urandom > " + shellQuoted(dir_.path("big.bin"))).status, 0);
  const ToolRun result = run({"package.zip", "big.bin"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// Options go anywhere, as GNU tools take them, even with POSIXLY_CORRECT
// set; "--" ends them.
TEST_F(VornPackTest, OptionsMayComeAnywhereAmongTheOperands) {
  dir_.write("--quiet", "a file named like an option\n");
  const struct {
    std::vector<std::string> arguments;
    std::string prefix;
    std::set<std::string> entries;
  } cases[] = {
      {{"package.zip", "tree", "--set", "k=v", "-q"},
       "",
       {"tree/", "tree/a.txt", "tree/sub/", "tree/sub/b.txt", "info.dat"}},
      {{"--set", "k=v", "package.zip", "-q", "tree/a.txt"}, "", {"a.txt", "info.dat"}},
      {{"package.zip", "tree/a.txt", "--set=k=v"}, "POSIXLY_CORRECT=1", {"a.txt", "info.dat"}},
      {{"--set", "k=v", "--", "package.zip", "--quiet", "-dash.txt"},
       "",
       {"--quiet", "-dash.txt", "info.dat"}},
      {{"package.zip", "--set", "k=v", "tree/a.txt", "--", "-dash.txt"},
       "",
       {"a.txt", "-dash.txt", "info.dat"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(archive_);
    const ToolRun result = run(c.arguments, c.prefix);
    ASSERT_EQ(result.status, 0) << c.arguments.back() << ": " << result.err;
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(entryNames(archive_), c.entries) << c.arguments.back();
    EXPECT_EQ(manifest(), "k:v\r\n");
  }
}

TEST_F(VornPackTest, OptionMistakesAreNamedExactly) {
  const struct {
    std::vector<std::string> arguments;
    const char* firstLine;
  } cases[] = {
      {{"-qj", "package.zip", "tree"}, "unknown option '-j'"},
      {{"--bogus=1", "package.zip", "tree"}, "unknown option '--bogus'"},
      {{"--quiet=1", "package.zip", "tree"}, "option '--quiet' takes no value"},
      {{"--pass", "x", "package.zip", "tree"},
       "option '--pass' is ambiguous (--password-file, --password-env)"},
      {{"package.zip", "tree", "--registry-key"}, "option '--registry-key' needs an argument"},
      {{"package.zip", "tree", "--command", "setup.exe"}, "--command needs a COMMAND and an ACTION"},
      // The ACTION forgotten: ARCHIVE taken as the ACTION, the tree as ARCHIVE.
      {{"--command", "setup.exe", "package.zip", "tree"},
       "--command 'setup.exe' lacks its ACTION: 'package.zip' was taken as the ACTION and the directory "
       "'tree' as ARCHIVE"},
      {{"--level", "10", "package.zip", "tree"}, "--level needs a number from 0 to 9, not '10'"},
      // Not -1 -0: a level of two digits is refused, grouped or not.
      {{"-10", "package.zip", "tree"}, "'-10': a level is one digit, -0 to -9 (or --level N)"},
      {{"package.zip", "-q90", "tree"}, "'-q90': a level is one digit, -0 to -9 (or --level N)"},
      {{"--mtime", "yesterday", "package.zip", "tree"},
       "--mtime needs seconds since 1970 or a date YYYY-MM-DD[THH:MM[:SS]] (UTC), not 'yesterday'"},
      {{"--files-from", "", "package.zip"}, "--files-from needs a FILE, or '-' for standard input"},
      {{"package.zip"}, "no ITEM given (a package with only a manifest needs --manifest)"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.firstLine;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), std::string("vorn-pack: ") + c.firstLine);
    EXPECT_NE(result.err.find("Usage: vorn-pack [OPTIONS] ARCHIVE ITEM..."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(archive_));
  }
  // The short forms of help and version, and an option's unique abbreviation.
  EXPECT_NE(run({"-h"}).out.find("--files-from FILE"), std::string::npos);
  EXPECT_EQ(run({"-V"}).out.rfind("vorn-pack ", 0), 0u);
  EXPECT_EQ(run({"--verb", "package.zip", "tree/a.txt"}).status, 0);
}

// An empty value (an unset variable in a script, a lost word) once passed
// as a file or a variable name of that name, or silently as a pattern.
TEST_F(VornPackTest, AnEmptyOptionValueIsAUsageErrorNamingTheOption) {
  const struct {
    std::vector<std::string> arguments;
    const char* firstLine;
  } cases[] = {
      {{"--password-file", "", "package.zip", "tree"}, "--password-file needs a FILE, not ''"},
      {{"--password-file=", "package.zip", "tree"}, "--password-file needs a FILE, not ''"},
      {{"--password-env", "", "package.zip", "tree"}, "--password-env needs a NAME, not ''"},
      {{"--exclude", "", "package.zip", "tree"}, "--exclude needs a PATTERN, not ''"},
      {{"package.zip", "tree", "-x", ""}, "--exclude needs a PATTERN, not ''"},
      {{"--exclude-from", "", "package.zip", "tree"},
       "--exclude-from needs a FILE, or '-' for standard input"},
      {{"-X", "", "package.zip", "tree"}, "--exclude-from needs a FILE, or '-' for standard input"},
      {{"package.zip", "--files-from", ""}, "--files-from needs a FILE, or '-' for standard input"},
      {{"package.zip", "-C", "", "tree"}, "--directory needs a DIR"},
      {{"--registry-key", "", "package.zip", "tree"}, "--registry-key needs a TEXT, not ''"},
      {{"--command", "", "install", "package.zip", "tree"}, "--command needs a COMMAND, not ''"},
      {{"--command", "setup.exe", "", "package.zip", "tree"}, "--command needs an ACTION, not ''"},
      {{"--set", "", "package.zip", "tree"}, "--set needs KEY=VALUE, not ''"},
      {{"--level", "", "package.zip", "tree"}, "--level needs a number from 0 to 9, not ''"},
      {{"--mtime", "", "package.zip", "tree"},
       "--mtime needs seconds since 1970 or a date YYYY-MM-DD[THH:MM[:SS]] (UTC), not ''"},
      {{"--threads", "", "package.zip", "tree"}, "--threads needs a number from 1 to 1024, not ''"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.firstLine;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), std::string("vorn-pack: ") + c.firstLine);
    EXPECT_NE(result.err.find("Usage: vorn-pack [OPTIONS] ARCHIVE ITEM..."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(archive_));
  }
  // A free entry's value may still be empty: the option's value is not.
  ASSERT_EQ(run({"--set", "note=", "package.zip", "tree/a.txt"}).status, 0);
  EXPECT_EQ(manifest(), "note:\r\n");
}

// The short options zip and tar users type: once all usage errors.
TEST_F(VornPackTest, ShortFormsFromZipAndTar) {
  dir_.write("patterns.txt", "sub\n");
  const std::set<std::string>& tree = treeEntries_;
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    std::set<std::string> entries;
  } cases[] = {
      {{"-r", "package.zip", "tree"}, "", tree},  // zip's -r: trees are packed whole anyway
      {{"package.zip", "tree", "-x", "*.txt"}, "", {"tree/", "tree/sub/"}},  // zip -x: --exclude
      {{"-x", "sub", "-x", "a.*", "package.zip", "tree"}, "", {"tree/"}},
      {{"-X", "patterns.txt", "package.zip", "tree"}, "", {"tree/", "tree/a.txt"}},  // tar -X: --exclude-from
      {{"-@", "package.zip"}, "tree/a.txt\ntree/sub/b.txt\n", {"a.txt", "b.txt"}},   // zip -@: --files-from -
      {{"-rqX", "-", "package.zip", "tree"}, "sub\n", {"tree/", "tree/a.txt"}},      // grouped
  };
  for (const auto& c : cases) {
    std::filesystem::remove(archive_);
    const ToolRun result = run(c.arguments, "", c.input);
    ASSERT_EQ(result.status, 0) << c.arguments.front() << ": " << result.err;
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(entryNames(archive_), c.entries) << c.arguments.front();
  }
  // -e is --ask-password and -@ is --files-from -, in what they exclude.
  const ToolRun twoPasswords = run({"-e", "--password-env", "PW", "package.zip", "tree"});
  EXPECT_EQ(twoPasswords.status, 2);
  EXPECT_EQ(twoPasswords.err.substr(0, twoPasswords.err.find('\n')),
            "vorn-pack: only one of --password-file, --password-env and --ask-password may be given");
  const ToolRun twoLists = run({"-@", "--password-file", "-", "package.zip"}, "", "tree/a.txt\n");
  EXPECT_EQ(twoLists.status, 2);
  EXPECT_EQ(twoLists.err.substr(0, twoLists.err.find('\n')),
            "vorn-pack: standard input can give only one of --password-file -, --files-from - and "
            "--exclude-from -");
  // -x takes one PATTERN, as --exclude does: what follows is an ITEM again,
  // where zip would read a list of patterns up to the next option.
  std::filesystem::remove(archive_);
  const ToolRun list = run({"package.zip", "tree", "-x", "*.txt", "missing.md"});
  EXPECT_EQ(list.status, 1);
  EXPECT_NE(list.err.find("'missing.md'"), std::string::npos) << list.err;
  EXPECT_FALSE(std::filesystem::exists(archive_));
  // --help shows them, within 80 columns.
  const std::string help = run({"--help"}).out;
  for (const char* line : {"  -e, --ask-password ", "  -@   ", "  -r   ", "  -x, --exclude PATTERN ",
                           "  -X, --exclude-from FILE "}) {
    const auto at = help.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << help;
    EXPECT_LE(help.find('\n', at) - at, 80u) << line;
  }
}

TEST_F(VornPackTest, LevelsStoreOrDeflateTheFilesAndNeverTheManifest) {
  dir_.write("tree/text.txt", std::string(100000, 't'));
  const struct {
    std::vector<std::string> level;
    int method;
  } cases[] = {{{"-0"}, 0}, {{"--level", "0"}, 0}, {{"-1"}, 8},
               {{}, 8},     {{"--level=9"}, 8},    {{"-9", "-0"}, 0}};
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.level;
    // A manifest that deflates smaller: deflated at 5 whatever the files' level.
    arguments.insert(arguments.end(), {"--set", "k=" + std::string(200, 'v'), "package.zip", "tree"});
    ASSERT_EQ(run(arguments).status, 0);
    const auto listing = vorn_testing::listWithZipfile(archive_).output;
    EXPECT_NE(listing.find("tree/text.txt\t0\t" + std::to_string(c.method) + "\t100000\t"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("info.dat\t0\t8\t"), std::string::npos) << listing;
    EXPECT_EQ(testWith7z(archive_).status, 0);
  }
}

// The pattern bsdtar is given for one of ours: the same, but on Windows,
// whose wildcards are '*' and '?' alone, with '[' and ']' as the characters
// they are.
std::string referencePattern(const std::string& pattern) {
#if defined(_WIN32)
  std::string literal;
  for (char c : pattern) literal += c == '[' || c == ']' ? std::string("\\") + c : std::string(1, c);
  return literal;
#else
  return pattern;
#endif
}

// bsdtar's --exclude over the same tree is the reference.
TEST_F(VornPackTest, ExcludeLeavesOutWhatBsdtarLeavesOut) {
  for (const char* file : {"tree/x.o", "tree/sub/deep/y.o", "tree/build/out.bin", "tree/rebuild/r.txt",
                           "tree/sub/c.txt", "loose.o", "tree/a b.txt"})
    dir_.write(file, file);
  const std::vector<std::string> cases[] = {
      {"*.o"},    {"build"},    {"sub/*.txt"}, {"tree/sub"},     {"a?txt"}, {"sub"},
      {"deep/*"}, {"ub/*.txt"}, {"*/sub/*"},   {"*.o", "build"}, {"a b*"},  {"[ab].txt"},
  };
  for (const auto& patterns : cases) {
    std::vector<std::string> ours{"-q", "package.zip", "tree", "loose.o"};
    std::string theirs = vorn_testing::bsdtarProgram() + " -cf out.tar";
    for (const std::string& pattern : patterns) {
      ours.insert(ours.end(), {"--exclude", pattern});
      theirs += " --exclude " + shellQuoted(referencePattern(pattern));
    }
    std::filesystem::remove(archive_);
    ASSERT_EQ(run(ours).status, 0) << patterns[0];
    const auto listed = runCommand("cd " + shellQuoted(dir_.root().string()) + " && " + theirs +
                                   " tree loose.o && " + vorn_testing::bsdtarProgram() + " -tf out.tar");
    ASSERT_EQ(listed.status, 0) << listed.output;
    std::set<std::string> expected;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) expected.insert(line);
    EXPECT_EQ(entryNames(archive_), expected) << patterns[0];
  }
  // Every item left out, and no manifest: nothing to pack.
  std::filesystem::remove(archive_);
  const ToolRun nothing = run({"package.zip", "loose.o", "--exclude", "*.o"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "vorn-pack: nothing to pack: --exclude leaves out every ITEM\n");
  EXPECT_FALSE(std::filesystem::exists(archive_));
}

TEST_F(VornPackTest, FilesFromReadsOnePathALineFromAFileOrStandardInput) {
  dir_.write("list.txt", "tree/a.txt\r\n\n-dash.txt\n");
  const struct {
    std::vector<std::string> arguments;
    std::string input;
    std::set<std::string> entries;
  } cases[] = {
      {{"--files-from", "list.txt", "package.zip"}, "", {"a.txt", "-dash.txt"}},
      {{"package.zip", "--files-from", "-"}, "tree/sub\n", {"sub/", "sub/b.txt"}},
      {{"-T", "list.txt", "package.zip"}, "", {}},  // no such short option
      {{"package.zip", "tree/sub", "--files-from", "list.txt", "--files-from", "-"},
       "tree/sub/b.txt",
       {"sub/", "sub/b.txt", "a.txt", "-dash.txt", "b.txt"}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(archive_);
    const ToolRun result = run(c.arguments, "", c.input);
    if (c.entries.empty()) {
      EXPECT_EQ(result.status, 2);
      continue;
    }
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(entryNames(archive_), c.entries);
  }
  std::filesystem::remove(archive_);
  const ToolRun missing = run({"--files-from", "nothing.txt", "package.zip"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "vorn-pack: nothing.txt: cannot open the item list: No such file or directory\n");
  const ToolRun empty = run({"--files-from", "-", "package.zip"}, "", "\n\n");
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "vorn-pack: nothing to pack: the item lists name no ITEM\n");
  EXPECT_FALSE(std::filesystem::exists(archive_));
}

// As Notepad (UTF-8, with or without a byte order mark) and PowerShell's
// ">" (UTF-16 LE with a mark) write a list, from a file and from standard
// input, with --null too.
TEST_F(VornPackTest, FilesFromReadsListsAsNotepadAndPowerShellWriteThem) {
  const auto utf16le = [](const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) bytes += std::string{c, '\0'};
    return bytes;
  };
  const auto utf16be = [](const std::string& ascii) {
    std::string bytes = "\xFE\xFF";
    for (const char c : ascii) bytes += std::string{'\0', c};
    return bytes;
  };
  const struct {
    std::string list;
    bool null;
  } cases[] = {
      {"tree/a.txt\r\ntree/sub/b.txt\r\n", false},           // Notepad, UTF-8 without a mark
      {"\xEF\xBB\xBFtree/a.txt\r\ntree/sub/b.txt", false},   // Notepad, UTF-8 with a mark
      {utf16le("tree/a.txt\r\ntree/sub/b.txt\r\n"), false},  // PowerShell: ls -n > list.txt
      {utf16be("tree/a.txt\ntree/sub/b.txt\n"), false},
      {utf16le(std::string("tree/a.txt\0tree/sub/b.txt\0", 26)), true},
      {std::string("\xEF\xBB\xBFtree/a.txt\0tree/sub/b.txt", 28), true},
  };
  for (const auto& c : cases) {
    for (const bool standardInput : {false, true}) {
      std::filesystem::remove(archive_);
      dir_.write("list.txt", c.list);
      std::vector<std::string> arguments{"package.zip", "--files-from", standardInput ? "-" : "list.txt"};
      if (c.null) arguments.push_back("--null");
      const ToolRun result = run(arguments, "", standardInput ? c.list : "");
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(entryNames(archive_), (std::set<std::string>{"a.txt", "b.txt"})) << c.list;
    }
  }
  dir_.write("odd.txt", "\xFF\xFEt\0x");
  std::filesystem::remove(archive_);
  const ToolRun odd = run({"package.zip", "--files-from", "odd.txt"});
  EXPECT_EQ(odd.status, 1);
  EXPECT_EQ(odd.err, "vorn-pack: odd.txt: the item list ends in half a UTF-16 character\n");
  EXPECT_FALSE(std::filesystem::exists(archive_));
}

// Each line's size, method and ratio, against what zipfile reads: every
// entry once, links included (they were once left out).
// A POSIX tree can hold names that differ only in case; they are stored as
// they are, and -v warns that Windows and macOS unpack them as one.
TEST_F(VornPackTest, VerboseWarnsOfNamesThatDifferOnlyInCase) {
  VORN_SKIP_ON_WINDOWS("the Windows build refuses such names (the writer's name clash tests)");
  dir_.write("x/Readme.txt", "x\n");
  dir_.write("y/README.txt", "y\n");
  dir_.write("other/Tree", "file\n");
  dir_.write("e/bell\x1b.txt", "1\n");
  dir_.write("f/BELL\x1b.txt", "2\n");
  dir_.write("TREE/c.txt", "c\n");
  const std::string tail = " differ only in case; Windows and macOS unpack them as one\n";
  const struct {
    std::vector<std::string> items;
    std::set<std::string> entries;
    std::string warnings;
  } cases[] = {
      {{"x/Readme.txt", "y/README.txt"},
       {"Readme.txt", "README.txt"},
       "vorn-pack: warning: 'Readme.txt' and 'README.txt'" + tail},
      {{"other/Tree", "tree"},
       {"Tree", "tree/", "tree/a.txt", "tree/sub/", "tree/sub/b.txt"},
       "vorn-pack: warning: 'Tree' and 'tree/'" + tail},
      {{"e/bell\x1b.txt", "f/BELL\x1b.txt"},
       {"bell\\x1b.txt", "BELL\\x1b.txt"},  // as entryNames() shows them
       "vorn-pack: warning: 'bell\\x1b.txt' and 'BELL\\x1b.txt'" + tail},
      // Directories of one name but for case are one directory there.
      {{"--keep-paths", "tree/a.txt", "TREE/c.txt"}, {"tree/a.txt", "TREE/c.txt"}, ""},
  };
  for (const auto& c : cases) {
    for (const bool verbose : {true, false}) {
      std::filesystem::remove(archive_);
      std::vector<std::string> arguments{"package.zip"};
      if (verbose) arguments.insert(arguments.begin(), "-v");
      arguments.insert(arguments.end(), c.items.begin(), c.items.end());
      const ToolRun result = run(arguments);
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, verbose ? c.warnings : "");
      EXPECT_EQ(entryNames(archive_), c.entries);
    }
  }
}

TEST_F(VornPackTest, VerboseListsEachEntryAsItIsAdded) {
  dir_.write("tree/text.txt", std::string(100000, 't'));
  dir_.write("secret.txt", "pw\n");
#if !defined(_WIN32)  // links in a tree are stored as links on POSIX
  std::filesystem::create_symlink("sub/b.txt", dir_.path("tree/link"));
#endif
  static const char kScript[] =
      "import sys, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  m = ('stored' if i.compress_type == 0 else 'deflated') if i.compress_type != 99 else None\n"
      "  print(i.filename, i.file_size, i.compress_size, m, sep='\\t')\n";
  const struct {
    std::vector<std::string> arguments;
    const char* method;  // of the files
  } cases[] = {
      {{"-v", "--set", "k=v", "package.zip", "tree"}, "deflated"},
      {{"--verbose", "-0", "package.zip", "tree"}, "stored"},
      {{"-qv", "--password-file", "secret.txt", "package.zip", "tree"}, "deflated+AES"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(archive_);
    const ToolRun result = run(c.arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");  // no terminal: no progress line
    const auto listing = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " +
                                    shellQuoted(archive_));
    ASSERT_EQ(listing.status, 0) << listing.output;
    std::istringstream entries(listing.output), lines(result.out);
    std::string entry, line;
    while (std::getline(entries, entry)) {
      ASSERT_TRUE(std::getline(lines, line)) << "no line for " << entry;
      char name[256], stored[32];
      unsigned long long size, compressed;
      ASSERT_EQ(std::sscanf(entry.c_str(), "%255[^\t]\t%llu\t%llu\t%31s", name, &size, &compressed, stored),
                4);
      const bool directory = name[std::strlen(name) - 1] == '/';
      // Only text.txt deflates smaller; the few bytes of the others, and of
      // info.dat (never encrypted), are stored.
      const bool aes = std::string(c.method).find("+AES") != std::string::npos;
      const std::string method = std::string(name) == "tree/text.txt"                   ? c.method
                                 : aes && !directory && std::string(name) != "info.dat" ? "stored+AES"
                                                                                        : "stored";
      char ratio[16];
      std::snprintf(
          ratio, sizeof ratio, "%.0f%%",
          size == 0 ? 0.0 : (static_cast<double>(size) - static_cast<double>(compressed)) * 100 / size);
      std::istringstream fields(line);
      std::string sizeField, methodField, ratioField, nameField;
      fields >> sizeField >> methodField >> ratioField >> nameField;
      EXPECT_EQ(sizeField, std::to_string(size)) << line;
      EXPECT_EQ(methodField, method) << line;
      EXPECT_EQ(ratioField, std::string(ratio) == "-0%" ? "0%" : ratio) << line;
      EXPECT_EQ(nameField, name) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "a line too many: " << line;
  }
}

// A preloaded ftruncate() damages the package as the writer finishes it in
// the tool's working file, as a failing disk might; --test must catch it.
TEST_F(VornPackTest, TestReadsThePackageBackAndRefusesADamagedOne) {
  VORN_SKIP_ON_WINDOWS(
      "damages the package through a library preloaded into the tool (LD_PRELOAD), which Windows has not");
#if !defined(_WIN32)
  ASSERT_EQ(runCommand("head -c 300000 /dev/urandom > " + shellQuoted(dir_.path("random.bin"))).status, 0);
  dir_.write("secret.txt", "pw\n");
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  const std::string previous = readFile(archive_);
  const std::string damaging =
      std::string("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=") + shellQuoted(DAMAGING_FINISH_PATH);

  const struct {
    std::vector<std::string> arguments;
    bool damaged;
  } cases[] = {
      {{"--test", "package.zip", "random.bin"}, true},
      {{"--test", "--password-file", "secret.txt", "--set", "k=v", "package.zip", "random.bin"}, true},
      {{"-0", "--test", "package.zip", "random.bin"}, true},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.arguments, damaging);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err.rfind("vorn-pack: package.zip: the new package fails its test, so nothing was "
                               "replaced: 'random.bin': ",
                               0),
              0u)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(readFile(archive_) == previous);
    EXPECT_TRUE(leftovers().empty());
  }
  // Without --test the damage goes unseen, and 7z finds it afterwards.
  ASSERT_EQ(run({"package.zip", "random.bin"}, damaging).status, 0);
  EXPECT_NE(testWith7z(archive_).status, 0);

  // Sound packages pass, with the password too; -v says so.
  const ToolRun sound = run({"--test", "--password-file", "secret.txt", "--manifest", "package.zip", "tree"});
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.out + sound.err, "");
  EXPECT_EQ(testWith7z(archive_, "pw").status, 0);
  const ToolRun told = run({"--test", "-v", "package.zip", "tree/a.txt"});
  EXPECT_EQ(told.status, 0);
  EXPECT_NE(told.out.find("package.zip: tested, 1 entries read back clean\n"), std::string::npos) << told.out;
#endif
}

// The same tree copied twice, with other file times, packed in other time
// zones and with other thread counts.
TEST_F(VornPackTest, SourceDateEpochOrMtimeMakesPackagesByteIdentical) {
  dir_.write("tree/sub/more.txt", std::string(20000, 'm'));
  for (const char* copy : {"one", "two"})
    ASSERT_EQ(runCommand("cd " + shellQuoted(dir_.root().string()) + " && mkdir " + copy + " && cp -r tree " +
                         copy + "/")
                  .status,
              0);
  // Both sets of times lie after the limit of 2023-11-14T22:13:20Z.
  ASSERT_EQ(runCommand("cd " + shellQuoted(dir_.root().string()) +
                       " && find one -exec touch -d '2024-01-01 10:00:00' {} + && find two -exec touch -d "
                       "'2025-06-30 23:59:59' {} +")
                .status,
            0);
  const struct {
    const char* what;
    std::string prefix[2];
    std::vector<std::string> options[2];
    bool same;
  } cases[] = {
      {"SOURCE_DATE_EPOCH",
       {"SOURCE_DATE_EPOCH=1700000000 TZ=UTC0", "SOURCE_DATE_EPOCH=1700000000 TZ=JST-9"},
       {{"--threads", "1"}, {"--threads", "4"}},
       true},
      {"--mtime", {"TZ=EST5", ""}, {{"--mtime", "1700000000"}, {"--mtime", "2023-11-14T22:13:20Z"}}, true},
      {"--mtime over SOURCE_DATE_EPOCH",
       {"SOURCE_DATE_EPOCH=1800000000", "SOURCE_DATE_EPOCH=1700000000"},
       {{"--mtime", "@1700000000"}, {}},
       true},
      {"SOURCE_DATE_EPOCH empty", {"SOURCE_DATE_EPOCH=", "SOURCE_DATE_EPOCH="}, {{}, {}}, false},
  };
  for (const auto& c : cases) {
    std::string bytes[2];
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> arguments = c.options[i];
      const std::string archive = std::string(i == 0 ? "one" : "two") + ".zip";
      arguments.insert(arguments.end(), {"--registry-key", "R", archive, i == 0 ? "one/tree" : "two/tree"});
      const ToolRun result = run(arguments, c.prefix[i]);
      ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
      bytes[i] = readFile(dir_.path(archive));
    }
    EXPECT_EQ(bytes[0] == bytes[1], c.same) << c.what;
  }
  // Every time is the limit, read as UTC.
  const auto listing = vorn_testing::listWithZipfile(dir_.path("one.zip"));
  for (const char* name : {"tree/", "tree/a.txt", "tree/sub/more.txt", "info.dat"})
    EXPECT_EQ(listing.output.find(std::string(name) + "\t"), listing.output.find(name)) << name;
  run({"--mtime", "1700000000", "--manifest", "package.zip", "one/tree"});
  const auto clamped = vorn_testing::listWithZipfile(archive_).output;
  std::istringstream lines(clamped);
  int lineCount = 0;
  for (std::string line; std::getline(lines, line); ++lineCount)
    EXPECT_EQ(line.substr(line.rfind('\t') + 1), "2023-11-14 22:13") << line;
  EXPECT_EQ(lineCount, 6);

  const ToolRun bad = run({"package.zip", "tree"}, "SOURCE_DATE_EPOCH=soon");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "vorn-pack: $SOURCE_DATE_EPOCH: 'soon' is not a number of seconds since 1970\n");
}

// On a 32-column terminal every state of the line fits in 31 columns, and
// with -v the last one stays.
TEST_F(VornPackTest, ProgressLineFitsTheTerminalAndVerboseKeepsItsEnd) {
  VORN_SKIP_ON_WINDOWS("a pseudo-terminal, which a program under Wine cannot be given as its console");
#if !defined(_WIN32)
  static const char kScript[] =
      "import fcntl, os, pty, struct, sys, termios\n"
      "pid, fd = pty.fork()\n"
      "if pid == 0:\n"
      // The child sizes its own terminal before the tool starts: sized by
      // the parent, a tool that ran ahead of it (under load) could find a
      // terminal 0 columns wide, and draw for the default width.
      "  fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack('HHHH', 24, 32, 0, 0))\n"
      "  os.execv(sys.argv[1], sys.argv[1:])\n"
      "seen = b''\n"
      "try:\n"
      "  while True:\n"
      "    chunk = os.read(fd, 4096)\n"
      "    if not chunk: break\n"
      "    seen += chunk\n"
      "except OSError: pass\n"
      "sys.stdout.buffer.write(seen)\n"
      "sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))\n";
  const auto onTerminal = [&](const std::string& term) {
    return runCommand("cd " + shellQuoted(dir_.root().string()) + " && TERM=" + term + " " +
                      vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " +
                      shellQuoted(VORN_PACK_PATH) + " -v --set k=v package.zip tree");
  };
  // A terminal that takes no escape sequences gets none: the line is
  // written over with spaces, and its final state still stays.
  for (const char* dumb : {"dumb", "''"}) {
    const auto plain = onTerminal(dumb);
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(plain.output.find('\033'), std::string::npos) << dumb << ": " << plain.output;
    const std::string last = plain.output.substr(plain.output.rfind('\r', plain.output.size() - 3) + 1);
    EXPECT_EQ(last.rfind("100% ", 0), 0u) << dumb << ": " << plain.output;
    EXPECT_EQ(last.substr(last.size() - 2), "\r\n") << dumb << ": " << plain.output;
  }
  const auto result = onTerminal("xterm");
  ASSERT_EQ(result.status, 0) << result.output;
  // The progress line's states are what the erase-to-end-of-line sequence
  // follows; the entry lines are the other lines.
  std::vector<std::string> states, entries;
  std::string text;
  for (std::size_t i = 0; i < result.output.size(); ++i) {
    const char c = result.output[i];
    if (result.output.compare(i, 3, "\033[K") == 0) {
      if (!text.empty()) states.push_back(text);
      text.clear();
      i += 2;
    } else if (c == '\r' || c == '\n') {
      if (!text.empty()) entries.push_back(text);
      text.clear();
    } else {
      text += c;
    }
  }
  ASSERT_FALSE(states.empty()) << result.output;
  for (const std::string& state : states) EXPECT_LE(state.size(), 31u) << state;
  ASSERT_EQ(entries.size(), 5u) << result.output;  // tree/, a.txt, sub/, b.txt, info.dat
  EXPECT_NE(entries.back().find("info.dat"), std::string::npos) << entries.back();
  // Last, the final state, kept on a line of its own.
  EXPECT_EQ(states.back().rfind("100% ", 0), 0u) << states.back();
  EXPECT_NE(states.back().find(" in 0:0"), std::string::npos) << states.back();
  EXPECT_EQ(result.output.substr(result.output.size() - states.back().size() - 5),
            states.back() + "\033[K\r\n");
#endif
}

TEST_F(VornPackTest, RunsInsideThePackedTreeNeverPackTheOldPackage) {
  // The target lies in the tree packed.
  std::string sizes, listing;
  for (int round = 0; round < 3; ++round) {
    const ToolRun result = run({"--set", "round=" + std::to_string(round), "tree/out.zip", "tree"});
    ASSERT_EQ(result.status, 0) << result.err;
    sizes += std::to_string(std::filesystem::file_size(dir_.path("tree/out.zip"))) + " ";
    const auto listed = vorn_testing::listWithZipfile(dir_.path("tree/out.zip"));
    ASSERT_EQ(listed.status, 0) << listed.output;
    std::string names;
    for (std::size_t at = 0; at < listed.output.size(); at = listed.output.find('\n', at) + 1)
      names += listed.output.substr(at, listed.output.find('\t', at) - at) + " ";
    if (round > 0) {
      EXPECT_EQ(names, listing) << "round " << round;
    }
    listing = names;
  }
  EXPECT_EQ(listing, "tree/ tree/a.txt tree/sub/ tree/sub/b.txt info.dat ");
  const std::string first = sizes.substr(0, sizes.find(' ') + 1);
  EXPECT_EQ(sizes, first + first + first);  // the same package every time
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path("tree")))
    EXPECT_EQ(entry.path().filename().string().find(".vorn-"), std::string::npos) << entry.path();
}

TEST_F(VornPackTest, WorkingFilesOfOtherRunsBesideThePackageAreNeverPacked) {
  // What a killed run leaves beside the target, and what runs at once on
  // the same target write there: its staged package, the library's and the
  // writer's working files for that, and the writer's for the target
  // itself. Names of other
  // shapes are packed as any file (none differs from another only in case:
  // Windows would take them for one).
  const char* const working[] = {"out.zip.vorn-pack-abc234",
                                 "out.zip.vorn-pack-abc234.dzip-zz7722.part",
                                 "out.zip.dzip-qwerty.part",
                                 "out.zip.vorn-pack-abc235.vorn-mn4567.part",
                                 "out.zip.vorn-pack-abc236.vorn-mn4567.part.dzip-zz7722.part",
                                 "out.zip.vorn-kl2345.part"};
  const char* const ordinary[] = {"out.zip.vorn-pack-abc",        "out.zip.vorn-pack-XYZ777",
                                  "out.zip.dzip-qwerty",          "other.zip.vorn-pack-abc234",
                                  "out.zip.vorn-pack-abc234.bak", "out.zip.vorn-kl2345",
                                  "out.zip.vorn-kl234.part"};
  for (const char* name : working) dir_.write(std::string("tree/") + name, std::string(5000, 'w'));
  for (const char* name : ordinary) dir_.write(std::string("tree/") + name, "kept");
  const ToolRun result = run({"tree/out.zip", "tree"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::set<std::string> names = entryNames(dir_.path("tree/out.zip"));
  for (const char* name : working) EXPECT_EQ(names.count(std::string("tree/") + name), 0u) << name;
  for (const char* name : ordinary) EXPECT_EQ(names.count(std::string("tree/") + name), 1u) << name;
  EXPECT_EQ(names.count("tree/a.txt"), 1u);
}

// "vorn-pack - tree > tree/out.zip" once stored tree/out.zip, as the empty
// file it was while the tree was packed.
TEST_F(VornPackTest, AFileThatStandardOutputWritesToIsNeverPacked) {
  fs::create_directories(dir_.path("tmp"));
  // The tool's command line with its redirections, given to a shell: on
  // Windows to cmd, which opens the file as Windows programs get it (one
  // started from a Unix shell under Wine gets a handle with no file name).
  const auto shell = [&](const std::string& line) {
#if defined(_WIN32)
    return runCommand("(cd " + shellQuoted(dir_.root().string()) + " && " + shellQuoted(VORN_WINE) +
                      " cmd /c " + shellQuoted(windowsPathOf(VORN_PACK_PATH) + " " + line + " 2>err.txt") +
                      ")");
#else
    return runCommand("(cd " + shellQuoted(dir_.root().string()) +
                      " && TMPDIR=" + shellQuoted(dir_.path("tmp")) + " " +
                      vorn_testing::programCommand(VORN_PACK_PATH) + " " + line + " 2>err.txt)");
#endif
  };
  const std::string out = inFolder("tree", "out.zip"), list = inFolder("tree", inFolder("sub", "list.txt"));
  const std::set<std::string>& tree = treeEntries_;
  ASSERT_EQ(shell("- tree >" + out).status, 0) << readFile(dir_.path("err.txt"));
  EXPECT_EQ(testWith7z(dir_.path("tree/out.zip")).status, 0);
  EXPECT_EQ(entryNames(dir_.path("tree/out.zip")), tree);
  // Appended to, it is left out too: the reader finds the second package,
  // which does not hold the first.
  ASSERT_EQ(shell("- tree >>" + out).status, 0);
  EXPECT_EQ(entryNames(dir_.path("tree/out.zip")), tree);
  // Nor the listing of -v, where it goes to a file in the tree.
  ASSERT_EQ(shell("-v package.zip tree >" + list).status, 0) << readFile(dir_.path("err.txt"));
  EXPECT_EQ(entryNames(archive_),
            (std::set<std::string>{"tree/", "tree/a.txt", "tree/out.zip", "tree/sub/", "tree/sub/b.txt"}));
  EXPECT_NE(readFile(dir_.path("tree/sub/list.txt")).find("  tree/sub/b.txt"), std::string::npos);
  // Named as an item, it is refused as the package itself is.
  const auto named = shell("- " + out + " >" + out);
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(
      vorn_testing::programOutput(readFile(dir_.path("err.txt"))),
      "vorn-pack: standard output: 'tree/out.zip' is the archive being written and cannot be packed into "
      "it\n");        // named with '/' on Windows too
#if !defined(_WIN32)  // Wine gives the program its own temporary folder
  EXPECT_TRUE(fs::is_empty(dir_.path("tmp")));
#endif
}

// With '-' the package is staged in the temporary folder: what goes wrong
// there once read "cannot find the temporary folder: No such file or
// directory", or "cannot write 'standard output'" for a full one, which
// nothing had reached.
TEST_F(VornPackTest, WithADashTheTemporaryFolderIsNamedWithItsVariable) {
  dir_.write("file", "");
  for (const auto& c : {std::make_pair("/nonexistent/tmp", "No such file or directory"),
                        std::make_pair("file", "Not a directory")}) {
    const ToolRun result = run({"-", "tree"}, "", "", false, c.first);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vorn-pack: standard output: " +
                              unusableTemporaryDirectory(c.first, c.second, dir_.root()) + "\n");
    EXPECT_EQ(result.out, "");
  }
#if !defined(_WIN32)  // TMPDIR: on Windows the folder comes from TMP, TEMP or the profile
  // An empty TMPDIR counts as unset: the system's folder.
  const auto unset = runCommand("(cd " + shellQuoted(dir_.root().string()) + " && TMPDIR= " +
                                vorn_testing::programCommand(VORN_PACK_PATH) + " - tree >out.zip 2>err.txt)");
  EXPECT_EQ(unset.status, 0) << readFile(dir_.path("err.txt"));
  EXPECT_EQ(entryNames(dir_.path("out.zip")), treeEntries_);
  // A full folder and a read-only one, mounted in a namespace of the test's
  // own where the system lets one be made.
  if (runCommand("unshare -rm true").status != 0) GTEST_SKIP() << "no mount namespace for a small folder";
  std::string random(300000, '\0');
  unsigned state = 12345;
  for (char& c : random) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  dir_.write("random.bin", random);
  fs::create_directories(dir_.path("small"));
  fs::create_directories(dir_.path("locked"));
  const std::string tool = vorn_testing::programCommand(VORN_PACK_PATH);
  const std::string small = dir_.path("small"), locked = dir_.path("locked");
  const std::string script =
      "cd " + shellQuoted(dir_.root().string()) + " && mount -t tmpfs -o size=64k tmpfs " +
      shellQuoted(small) + " && mount -t tmpfs -o ro tmpfs " + shellQuoted(locked) +
      " && { TMPDIR=" + shellQuoted(small) + " " + tool +
      " - random.bin >full.zip 2>full.txt; echo $? >full.status; TMPDIR=" + shellQuoted(locked) + " " + tool +
      " - tree >locked.zip 2>locked.txt; echo $? >locked.status; }";
  ASSERT_EQ(runCommand("unshare -rm sh -c " + shellQuoted(script)).status, 0);
  EXPECT_EQ(readFile(dir_.path("full.status")), "1\n");
  EXPECT_EQ(readFile(dir_.path("full.txt")),
            "vorn-pack: standard output: cannot write 'standard output': Write error: " +
                std::string(std::strerror(ENOSPC)) + " (staged in the temporary directory '" + small +
                "' named by TMPDIR)\n");
  EXPECT_EQ(readFile(dir_.path("full.zip")), "");
  EXPECT_EQ(readFile(dir_.path("locked.status")), "1\n");
  EXPECT_EQ(readFile(dir_.path("locked.txt")),
            "vorn-pack: standard output: cannot stage the package in the "
            "temporary directory '" +
                locked + "' named by TMPDIR: " + std::strerror(EROFS) + "\n");
  EXPECT_EQ(readFile(dir_.path("locked.zip")), "");
#endif
}

TEST_F(VornPackTest, IncompressibleFilesAreStoredAndTextDeflated) {
  ASSERT_EQ(runCommand("head -c 300000 /dev/urandom > " + shellQuoted(dir_.path("tree/random.bin"))).status,
            0);
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  const auto listing = vorn_testing::listWithZipfile(archive_);
  ASSERT_EQ(listing.status, 0) << listing.output;
  // Name, flags, method, size: stored is method 0, deflated 8.
  EXPECT_NE(listing.output.find("tree/random.bin\t0\t0\t300000\t"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("tree/a.txt\t0\t0\t6\t"), std::string::npos) << listing.output;
  dir_.write("tree/text.txt", std::string(100000, 't'));
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  EXPECT_NE(vorn_testing::listWithZipfile(archive_).output.find("tree/text.txt\t0\t8\t100000\t"),
            std::string::npos);
  const auto extracted = runCommand("cd " + shellQuoted(dir_.root().string()) + " && mkdir x && " +
                                    vorn_testing::unzipProgram() + " -q package.zip -d x");
  ASSERT_EQ(extracted.status, 0) << extracted.output;
  EXPECT_EQ(readFile(dir_.path("x/tree/random.bin")), readFile(dir_.path("tree/random.bin")));
  EXPECT_EQ(readFile(dir_.path("x/tree/text.txt")), std::string(100000, 't'));
}

}  // namespace

// FIFOs and sockets inside a tree failed the whole package ("cannot read
// 'sp/fifo': not a regular file"); zip and bsdtar leave them out and warn.
TEST_F(VornPackTest, SpecialFilesInATreeAreLeftOutWithAWarningAndRefusedAsItems) {
  VORN_SKIP_ON_WINDOWS("FIFOs and sockets as POSIX makes them");
#if !defined(_WIN32)
  ASSERT_EQ(::mkfifo(dir_.path("tree/fifo").c_str(), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir_.path("tree/sub/sock");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::vector<std::string> specials = {"tree/fifo", "tree/sub/sock"};
  std::string warnings =
      "vorn-pack: warning: 'tree/fifo' is a FIFO, left out\n"
      "vorn-pack: warning: 'tree/sub/sock' is a socket, left out\n";
  std::string listed =
      "           -  left out            tree/fifo (FIFO)\n"
      "           -  left out            tree/sub/sock (socket)\n";
  const std::set<std::string>& packed = treeEntries_;

  const ToolRun quiet = run({"package.zip", "tree"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, warnings);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(vorn_testing::entryNamesReadBack(archive_), packed);

  // -v lists each as left out, where the tree is walked, before the entries.
  const ToolRun verbose = run({"-v", "package.zip", "tree"});
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_EQ(verbose.err, warnings);
  EXPECT_EQ(verbose.out.substr(0, listed.size()), listed);
  EXPECT_EQ(verbose.out.find("left out", listed.size()), std::string::npos) << verbose.out;
  EXPECT_EQ(vorn_testing::entryNamesReadBack(archive_), packed);

  // Named as items, each is refused, and the package stays as it was.
  const std::string previous = readFile(archive_);
  for (const std::string& item : specials) {
    const ToolRun refused = run({"package.zip", item});
    EXPECT_EQ(refused.status, 1) << item;
    EXPECT_EQ(refused.err, "vorn-pack: package.zip: cannot read '" + item + "': not a regular file\n");
    EXPECT_TRUE(readFile(archive_) == previous) << item;
  }
  ::close(listening);
#endif
}

// A path past PATH_MAX failed with "File name too long"; bsdtar packs it.
TEST_F(VornPackTest, PacksTreesWhosePathsArePastWhatTheSystemTakes) {
  VORN_SKIP_ON_WINDOWS("openat() as POSIX has it; Windows opens long paths through \\\\?\\");
#if !defined(_WIN32)
  // 288 levels of 20 bytes and a file: 6,073 bytes, made name by name.
  static const char kScript[] =
      "import os, sys\n"
      "at = os.open(sys.argv[1], os.O_RDONLY)\n"
      "for level in range(288):\n"
      "  os.mkdir('d' * 20, dir_fd=at)\n"
      "  below = os.open('d' * 20, os.O_RDONLY, dir_fd=at)\n"
      "  os.close(at)\n"
      "  at = below\n"
      "f = os.open('the-deepest-file.txt', os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=at)\n"
      "os.write(f, b'at the bottom\\n')\n";
  std::filesystem::create_directory(dir_.path("deep"));
  const auto made = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " +
                               shellQuoted(dir_.path("deep")));
  ASSERT_EQ(made.status, 0) << made.output;
  std::string deepest = "deep/";
  for (int level = 0; level < 288; ++level) deepest += std::string(20, 'd') + "/";
  deepest += "the-deepest-file.txt";
  ASSERT_EQ(deepest.size(), 6073u);

  const ToolRun packed = run({"--threads", "4", "package.zip", "deep"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "");
  EXPECT_EQ(vorn_testing::entryNamesReadBack(archive_).count(deepest), 1u);
  EXPECT_EQ(vorn_testing::readWithZipfile(archive_, deepest).output, "at the bottom\n");
  // And bsdtar reads it out.
  const auto extracted = runCommand(vorn_testing::bsdtarProgram() + " -xOf " + shellQuoted(archive_) + " " +
                                    shellQuoted(deepest));
  EXPECT_EQ(extracted.output, "at the bottom\n");
#endif
}
