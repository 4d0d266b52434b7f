// vorn-pack run as a user runs it, its packages read back with 7z, bsdtar
// and Python's zipfile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/native_names.h"
#include "support/python_zipfile.h"
#include "support/reader_programs.h"
#include "support/run_command.h"
#include "support/scratch_dir.h"
#include "support/seven_zip.h"

namespace {

using vorn_testing::readFile;
using vorn_testing::runCommand;
using vorn_testing::shellQuoted;
using vorn_testing::testWith7z;

// Each test drives the built program through a shell and judges it by its exit status, its two
// output streams and the files it leaves. run() changes into the scratch directory first, so the
// relative argument "package.zip" and the full path in archive_ name the same file. A ToolRun
// carries the status and streams back to the test, while manifest(), leftovers() and the outside
// readers look at the disk. State builds up within one test: a later run may replace, or have to
// preserve, what an earlier run packed.
struct ToolRun {
  int status;
  std::string out, err;
};

class VornPackTest : public ::testing::Test {
 protected:
  // Googletest builds a new fixture for each test and calls this before its body. archive_ is only
  // a path at this point; no package exists until a test makes one, which the usage-error test
  // depends on.
  void SetUp() override {
    dir_.write("tree/a.txt", "alpha\n");
    dir_.write("tree/sub/b.txt", "beta\n");
    dir_.write("-dash.txt", "dash\n");
    archive_ = dir_.path("package.zip");
  }

  // Runs the tool in the scratch directory; `prefix` goes before it (for
  // environment settings), arguments are quoted one by one. The arguments
  // are the process's 8-bit text, or with `utf8` the UTF-8 a user types
  // (which on Windows the tool reads as UTF-16).
  ToolRun run(const std::vector<std::string>& arguments, const std::string& prefix = "", bool utf8 = false) {
    // The prefix stands directly before the program, so its form decides its effect: "NAME=value"
    // sets a variable for the tool alone, "setsid" wraps it, and text ending in ';' is a command
    // of its own that runs beforehand in the same subshell.
    std::string command = "(cd " + shellQuoted(dir_.root().string()) + " && " + prefix + " " +
                          vorn_testing::programCommand(VORN_PACK_PATH);
    for (const std::string& argument : arguments)
      command += " " + (utf8 ? vorn_testing::shellQuotedUtf8(argument) : shellQuoted(argument));
    // The streams go to separate files so that a test can compare each exactly. Input from
    // /dev/null means a read of standard input meets its end instead of waiting for someone to
    // type.
    command += " >stdout.txt 2>stderr.txt </dev/null)";
    // Braced initializers are evaluated from left to right, so the command has finished before
    // either output file is read. Keep the status first if the fields are ever reordered.
    ToolRun result{runCommand(command).status, vorn_testing::programOutput(readFile(dir_.path("stdout.txt"))),
                   vorn_testing::programOutput(readFile(dir_.path("stderr.txt")))};
    // The capture files belong to the harness, so they go before the test looks at the directory
    // or packs from it again.
    std::filesystem::remove(dir_.path("stdout.txt"));
    std::filesystem::remove(dir_.path("stderr.txt"));
    return result;
  }

  // Everything in the scratch directory that a run may have left beside
  // the archive.
  std::vector<std::string> leftovers() const {
    // StagedArchive reserves "TARGET.vorn-pack-XXXXXX" in the target's own directory. The search
    // is for the middle part, since the target's name may be cut short and the ending varies.
    // Subdirectories are not searched.
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.root()))
      if (entry.path().filename().string().find(".vorn-pack-") != std::string::npos)
        found.push_back(entry.path().filename().string());
    return found;
  }

  // Reads from archive_ only and hands over no password, so a test that packs with one also shows
  // that info.dat can be read without it.
  std::string manifest() { return vorn_testing::readWithZipfile(archive_, "info.dat").output; }

  vorn_testing::ScratchDir dir_;
  std::string archive_;
};

TEST_F(VornPackTest, PacksItemsWithEveryManifestOptionAndSaysNothing) {
  // Each --command takes two values, the command and its action. "-dash.txt" comes after the
  // archive name and must be taken as an item, not as an option.
  const ToolRun result =
      run({"--registry-key", "HKLM\\Software\\App", "--command", "setup.exe", "install", "--command",
           "cleanup.exe", "remove", "--set", "url=http://x/?a=b", "package.zip", "tree", "-dash.txt"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // Keys come out in sorted order, not in the order of the options: --registry-key was given first
  // but follows the commands. Pairs are numbered from 0, so "setup.exe" with "install" gives
  // command0 and action0. The value of url keeps its own '=', because --set splits at the first
  // one.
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
  // With --manifest an archive name alone is a valid command line; without it the same arguments
  // are a usage error.
  ASSERT_EQ(run({"--manifest", "package.zip"}).status, 0);
  const auto onlyManifest = vorn_testing::listWithZipfile(archive_);
  // The text before the first tab is the name of the first entry listed.
  EXPECT_EQ(onlyManifest.output.substr(0, onlyManifest.output.find('\t')), "info.dat");
  EXPECT_EQ(manifest(), "");

  ASSERT_EQ(run({"package.zip", "tree/a.txt"}).status, 0);  // replaces the package
  const auto plain = vorn_testing::listWithZipfile(archive_);
  // The item was given as "tree/a.txt" but is stored under its last component alone.
  EXPECT_EQ(plain.output.substr(0, plain.output.find('\t')), "a.txt");
  EXPECT_EQ(plain.output.find("info.dat"), std::string::npos);
}

TEST_F(VornPackTest, PasswordFromAFileOrTheEnvironmentEncryptsTheFiles) {
  dir_.write("secret.txt", "open sesame\r\nsecond line\n");
  // The password is the first line without its CR LF. The check with "open sesame\r" would succeed
  // if only the LF had been removed.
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
#if !defined(_WIN32)
TEST_F(VornPackTest, AsksForThePasswordTwiceOnATerminal) {
  // A pseudo-terminal answers both prompts; the echo must stay off.
  static const char kScript[] =
      "import os, pty, sys\n"
      "pid, fd = pty.fork()\n"
      "if pid == 0:\n"
      "  os.execv(sys.argv[1], [sys.argv[1], '--ask-password', sys.argv[2], sys.argv[3]])\n"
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
  // run() is bypassed because it takes standard input from /dev/null and captures the output,
  // while this test needs a terminal. The paths are therefore absolute. The script passes on the
  // tool's exit code, and exits with 1 itself if a prompt never comes or the password shows up in
  // the output. Its last loop accepts a read error as the end, which is how Linux reports a
  // pseudo-terminal whose other side has closed.
  const auto result = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kScript) + " " +
                                 shellQuoted(VORN_PACK_PATH) + " " + shellQuoted(archive_) + " " +
                                 shellQuoted(dir_.path("tree")));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(testWith7z(archive_, "typed pw").status, 0);
  EXPECT_NE(testWith7z(archive_, "wrong").status, 0);
  // Without a terminal there is no one to ask.
  const ToolRun noTerminal = run({"--ask-password", "package2.zip", "tree"}, "setsid");
  // setsid puts the tool in a session with no controlling terminal, so /dev/tty cannot be opened
  // even when the tests are started from one. This counts as a failed run, status 1, not as a
  // usage error, status 2.
  EXPECT_EQ(noTerminal.status, 1);
  EXPECT_NE(noTerminal.err.find("/dev/tty"), std::string::npos) << noTerminal.err;
}
#endif

TEST_F(VornPackTest, FailuresSayWhatAndWhyInOneLineAndKeepThePreviousPackage) {
  ASSERT_EQ(run({"package.zip", "tree"}).status, 0);
  // Kept byte for byte: every case below aims at this same package and must leave it unchanged, so
  // the cases can run one after another without packing it again.
  const std::string previous = readFile(archive_);
  dir_.write("empty-secret.txt", "\n");
  dir_.write("quote\"d.txt", "q");
  const struct {
    std::vector<std::string> arguments;
    std::string prefix;
    std::string message;
  } cases[] = {
      {{"package.zip", "tree", "missing.txt"},
       "",
       "vorn-pack: cannot read 'missing.txt': No such file or directory\n"},
      {{"package.zip", "quote\"d.txt"},
       "",
       "vorn-pack: quote\"d.txt: a file name holding a quotation mark cannot be packed\n"},
      {{"--password-file", "nothing.txt", "package.zip", "tree"},
       "",
       "vorn-pack: nothing.txt: No such file or directory\n"},
      {{"--password-file", "empty-secret.txt", "package.zip", "tree"},
       "",
       "vorn-pack: empty-secret.txt: the password on its first line is empty\n"},
      {{"--password-env", "VORN_UNSET_PW", "package.zip", "tree"},
       "unset VORN_UNSET_PW;",
       "vorn-pack: $VORN_UNSET_PW: the environment variable is not set\n"},
      {{"package.zip", "tree", "other/tree"},
       "mkdir -p other/tree;",
       "vorn-pack: 'tree' and 'other/tree' would both be stored as 'tree/'\n"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run(c.arguments, c.prefix);
    EXPECT_EQ(result.status, 1) << c.message;
    // Compared whole, so an extra line, a progress display or a usage text after the message would
    // fail the case.
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(archive_), previous) << c.message;
    EXPECT_TRUE(leftovers().empty()) << c.message;
  }
  std::filesystem::create_directory(dir_.path("dir.zip"));
  const ToolRun directory = run({"dir.zip", "tree"});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err, "vorn-pack: dir.zip: is a directory\n");
  // The staged file is made in the target's directory, so a missing parent fails there. Only the
  // start of the message is compared; the system's reason follows it.
  const ToolRun noParent = run({"no/such/package.zip", "tree"});
  EXPECT_EQ(noParent.status, 1);
  EXPECT_EQ(noParent.err.rfind("vorn-pack: no/such/package.zip: cannot create a file beside it: ", 0), 0u)
      << noParent.err;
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
    // The unsigned type keeps bytes from 0x80 up positive for the shift and the index: 0xC3 gives
    // digits 12 and 3, "c3", in the same lower case as Python's hex(). Comparing hex keeps the
    // result independent of the encoding Python prints in.
    for (unsigned char c : bytes) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
  };
  for (const vorn_testing::SampleName& name : vorn_testing::kSampleNames) {
    SCOPED_TRACE(name.script);
    const std::string n = name.utf8, tree = std::string("tr-") + name.script;
    // Each sample name is used twice, once as an item given on the command line and once inside an
    // ASCII-named directory, where the tool finds it by itself.
    for (const std::string& file : {n + ".txt", tree + "/" + n + ".txt"}) {
      const std::filesystem::path path = dir_.root() / vorn_testing::pathFromUtf8(file);
      std::filesystem::create_directories(path.parent_path());
      // The temporary stream closes at the end of the statement, so the content is on disk before
      // the tool runs.
      std::ofstream(path, std::ios::binary) << file;
    }
    std::string native;
    const bool representable = vorn_testing::nativeFromUtf8(n, native);
    const std::string archive = std::string("names-") + name.script + ".zip";

    const ToolRun packed = run({"--quiet", "--set", "k=" + n, archive, n + ".txt", tree}, "", true);
    if (representable) {
      ASSERT_EQ(packed.status, 0) << packed.err;
      EXPECT_EQ(packed.err, "");
      const auto listed = runCommand(vorn_testing::python3Program() + " -c " + shellQuoted(kNames) + " " +
                                     shellQuoted(dir_.path(archive)));
      // Entries follow the arguments, a directory comes before what it holds, and the manifest is
      // last.
      EXPECT_EQ(listed.output, hexOf(n + ".txt") + " " + hexOf(tree + "/") + " " +
                                   hexOf(tree + "/" + n + ".txt") + " " + hexOf("info.dat") + "\n");
      // Entry names are stored in UTF-8, but a manifest value is expected in the process's 8-bit
      // text, hence native and not n.
      EXPECT_EQ(vorn_testing::readWithZipfile(dir_.path(archive), "info.dat").output, "k:" + native + "\r\n");

      const ToolRun missing = run({archive, n + "-missing.txt"}, "", true);
      EXPECT_EQ(missing.status, 1);
      EXPECT_EQ(missing.err,
                "vorn-pack: cannot read '" + native + "-missing.txt': No such file or directory\n");
    } else {
      // Windows only: the argument has no form in the code page.
      EXPECT_EQ(packed.status, 1);
      EXPECT_NE(packed.err.find("': the argument has characters that code page " +
                                std::to_string(vorn_testing::codePage()) + " lacks\n"),
                std::string::npos)
          << packed.err;
      EXPECT_FALSE(std::filesystem::exists(dir_.path(archive)));
      // The tree is named in ASCII; a name inside it fails the package.
      const ToolRun inTree = run({archive, tree}, "", true);
      EXPECT_EQ(inTree.status, 1);
      // The backslash is the Windows separator; this branch is reached only where the name has no
      // native form.
      EXPECT_NE(inTree.err.find("vorn-pack: cannot read '" + tree + "\\"), std::string::npos) << inTree.err;
      EXPECT_NE(inTree.err.find("cannot be converted"), std::string::npos) << inTree.err;
      EXPECT_FALSE(std::filesystem::exists(dir_.path(archive)));
    }
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(VornPackTest, UsageErrorsPrintTheUsageAndExitTwo) {
  // In order: no arguments, an archive without items, an unknown option, --set without '=',
  // --command without its action, an option without its value, two password sources at once, and
  // an empty item name.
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
  // Help that was asked for goes to standard output with status 0, whereas a usage error prints
  // the usage on standard error.
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--password-file FILE"), std::string::npos);
  const ToolRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vorn-pack ", 0), 0u);
}

TEST_F(VornPackTest, NoProgressOutputOnAPipe) {
  // Large enough to take longer than the quiet period on this machine.
  ASSERT_EQ(runCommand("head -c 60000000 /dev/urandom > " + shellQuoted(dir_.path("big.bin"))).status, 0);
  // No --quiet is given, so the silence has to come from standard error not being a terminal;
  // run() sends it to a file.
  const ToolRun result = run({"package.zip", "big.bin"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace
