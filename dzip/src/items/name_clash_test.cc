#include "items/name_clash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dzip_writer {
namespace {

TEST(FileDirectoryClashesTest, AFileNameThatIsAlsoADirectoryClashesInEitherOrder) {
  const struct {
    std::vector<std::string> names;  // in the order they are stored
    std::string clashPath;           // the path that would be both, or "" when they fit
  } cases[] = {
      {{"x", "x/"}, "x"},
      {{"x/", "x"}, "x"},
      {{"x", "x/in.txt"}, "x"},  // a name under x/ without x/ itself (a name callback's)
      {{"x/in.txt", "x"}, "x"},
      {{"a/b/c", "a/b"}, "a/b"},
      {{"a/b", "a/b/c/d"}, "a/b"},
      {{"a/", "a/b/", "a/b/c", "a/b/c/"}, "a/b/c"},
      {{"x", "xy/", "x.txt", "y/x"}, ""},  // a shared start is not a directory
      {{"x/", "x/", "x", "x"}, "x"},       // equal names are the duplicate check's
      {{"x/", "x/"}, ""},
      {{"x", "x"}, ""},
      {{"dir/", "dir/a", "dir/sub/", "dir/sub/b"}, ""},
      {{"a\\b", "a"}, ""},  // only '/' separates directories here
  };
  for (const auto& c : cases) {
    FileDirectoryClashes clashes;
    Failure failure;
    std::string found;
    for (const std::string& name : c.names) {
      if (!clashes.admits(name, "from 'src/" + name + "'", failure)) {
        found = name;
        break;
      }
      clashes.add(name, "from 'src/" + name + "'");
    }
    const std::string what = ::testing::PrintToString(c.names);
    if (c.clashPath.empty()) {
      EXPECT_EQ(failure.code, DZIP_OK) << what << ": " << failure.reason;
      continue;
    }
    ASSERT_EQ(failure.code, DZIP_E_NAME_CLASH) << what;
    // Both names and both sources are named, then the path at fault.
    EXPECT_NE(failure.reason.find("(from 'src/" + found + "')"), std::string::npos) << failure.reason;
    EXPECT_EQ(failure.reason.rfind("cannot store both '", 0), 0u) << failure.reason;
    EXPECT_NE(failure.reason.find(": '" + c.clashPath + "' would be both a file and a directory"),
              std::string::npos)
        << failure.reason;
  }
}

TEST(FileDirectoryClashesTest, NamesDifferingOnlyInCaseClashWhereFileNamesIgnoreCase) {
  // Windows keeps one file for both; POSIX keeps both, so they are stored.
#if defined(_WIN32)
  constexpr bool kNamesIgnoreCase = true;
#else
  constexpr bool kNamesIgnoreCase = false;
#endif
  const struct {
    std::vector<std::string> names;
    const char* fault;  // the end of the reason where names ignore case, or null when they fit
  } cases[] = {
      {{"Readme.txt", "README.txt"}, "the names differ only in case, and Windows takes them for one"},
      {{"d/caf\xc3\xa9", "D/CAF\xc3\x89"}, "the names differ only in case, and Windows takes them for one"},
      {{"Tree", "tree/"}, "'Tree' would be both a file and a directory"},
      {{"tree/x", "Tree"}, "'Tree' would be both a file and a directory"},
      {{"Tree", "tree/x"}, "'Tree' would be both a file and a directory"},
      {{"A/x", "a/y"}, nullptr},  // one folder there, holding both
      {{"A/", "a/"}, nullptr},
  };
  for (const auto& c : cases) {
    FileDirectoryClashes clashes;
    Failure failure;
    for (const std::string& name : c.names) {
      if (!clashes.admits(name, "from 'src/" + name + "'", failure)) break;
      clashes.add(name, "from 'src/" + name + "'");
    }
    const std::string what = ::testing::PrintToString(c.names);
    if (!kNamesIgnoreCase || c.fault == nullptr) {
      EXPECT_EQ(failure.code, DZIP_OK) << what << ": " << failure.reason;
      continue;
    }
    ASSERT_EQ(failure.code, DZIP_E_NAME_CLASH) << what;
    // Both names with their sources (the names as messages show them, in
    // the code page), then why.
    EXPECT_EQ(failure.reason.rfind("cannot store both '", 0), 0u) << failure.reason;
    for (const std::string& name : c.names)
      EXPECT_NE(failure.reason.find("' (from 'src/" + name + "')"), std::string::npos) << failure.reason;
    const std::string fault = c.fault;
    EXPECT_EQ(failure.reason.substr(failure.reason.size() - std::min(fault.size(), failure.reason.size())),
              fault)
        << failure.reason;
  }
}

TEST(FileDirectoryClashesTest, NamesTheOtherOriginAndEscapesControlBytes) {
  FileDirectoryClashes clashes;
  clashes.add("esc\x1b/inner.txt", "already in 'a.zip'");
  clashes.add("other/", "already in 'a.zip'");
  Failure failure;
  EXPECT_FALSE(clashes.admits("esc\x1b", "from 'new/esc\\x1b'", failure));
  EXPECT_EQ(failure.reason,
            "cannot store both 'esc\\x1b/inner.txt' (already in 'a.zip') and 'esc\\x1b' "
            "(from 'new/esc\\x1b'): 'esc\\x1b' would be both a file and a directory");
}

// A folder found free stays so only until a file is noted at it or above
// it, also one noted without being asked about (an archive's own name).
TEST(FileDirectoryClashesTest, AFileNotedAtAFolderFoundFreeClashesWithWhatFollowsThere) {
  const struct {
    const char* admitted;  // finds its folder free
    const char* file;      // then noted, unasked
    const char* next;      // in the same folder
  } cases[] = {
      {"a/b/c", "a/b", "a/b/d"},
      {"a/b/c", "a", "a/b/d"},
      {"x/", "x", "x/y"},
      {"x/y/", "x", "x/y/z"},
  };
  for (const auto& c : cases) {
    FileDirectoryClashes clashes;
    Failure failure;
    ASSERT_TRUE(clashes.admits(c.admitted, "from 'one'", failure)) << c.admitted;
    clashes.add(c.file, "already in 'a.zip'");
    EXPECT_FALSE(clashes.admits(c.next, "from 'two'", failure)) << c.admitted << " " << c.file;
    EXPECT_EQ(failure.code, DZIP_E_NAME_CLASH) << c.admitted << " " << c.file;
  }
}

// join() tells a name from two sources before any clash, by one look.
TEST(FileDirectoryClashesTest, JoinRefusesANameFromTwoSourcesAndThenAsAdmitsDoes) {
  const struct {
    const char* first;
    const char* second;
    const char* reason;  // or null when both are stored
  } cases[] = {
      {"x", "x", "'one' and 'two' would both be stored as 'x'"},
      {"d/", "d/", "'one' and 'two' would both be stored as 'd/'"},
      {"d/x", "d/x", "'one' and 'two' would both be stored as 'd/x'"},
      {"x", "x/",
       "cannot store both 'x' (from 'one') and 'x/' (from 'two'): 'x' would be both a file and a directory"},
      {"x/in", "x",
       "cannot store both 'x/in' (from 'one') and 'x' (from 'two'): 'x' would be both a file and a "
       "directory"},
      {"x/", "x/in", nullptr},
      {"x", "y", nullptr},
  };
  for (const auto& c : cases) {
    FileDirectoryClashes clashes;
    const std::string one = "one", two = "two";
    Failure failure;
    ASSERT_TRUE(clashes.join(c.first, one, failure)) << c.first;
    const bool joined = clashes.join(c.second, two, failure);
    if (c.reason == nullptr) {
      EXPECT_TRUE(joined) << c.first << " " << c.second << ": " << failure.reason;
      continue;
    }
    EXPECT_FALSE(joined) << c.first << " " << c.second;
    EXPECT_EQ(failure.code, DZIP_E_NAME_CLASH);
    EXPECT_EQ(failure.reason, c.reason);
  }
}

}  // namespace
}  // namespace dzip_writer
