// Failure: the first failure is kept, with its kind, text and whether
// resources ran out.
#include "platform/failure.h"

#include <gtest/gtest.h>

namespace {

using vorn_platform::Failure;

TEST(FailureTest, NothingFailedUntilSet) {
  const Failure none;
  EXPECT_FALSE(none.failed());
  EXPECT_EQ(none.code, Failure::kNone);
  EXPECT_EQ(none.reason, "");
  EXPECT_FALSE(none.lackOfResources);
}

TEST(FailureTest, TheFirstFailureIsKept) {
  // The lambdas capture nothing, so they convert to plain function pointers and each row can carry
  // its own steps. The last row shows that taking over a Failure in which nothing failed leaves
  // room for the first real one.
  const struct {
    const char* what;
    void (*steps)(Failure&);
  } cases[] = {
      {"set, then set", [](Failure& f) { f.set(7, "first", true), f.set(3, "second"); }},
      {"set, then fail", [](Failure& f) { f.set(7, "first", true), f.fail("second"); }},
      {"set, then another's", [](Failure& f) { f.set(7, "first", true), f.set(Failure(3, "second")); }},
      {"nothing's, then set",
       [](Failure& f) { f.set(Failure()), f.set(7, "first", true), f.set(3, "second"); }},
  };
  for (const auto& c : cases) {
    Failure failure;
    c.steps(failure);
    EXPECT_TRUE(failure.failed()) << c.what;
    EXPECT_EQ(failure.code, 7) << c.what;
    EXPECT_EQ(failure.reason, "first") << c.what;
    // The later calls do not ask for this flag, so it stays true only if they leave the whole
    // record alone, not just the code and text.
    EXPECT_TRUE(failure.lackOfResources) << c.what;
  }
}

TEST(FailureTest, SetReturnsFalseForReturnFromAFailingStep) {
  Failure failure;
  EXPECT_FALSE(failure.fail("cannot read 'a': No such file or directory"));
  EXPECT_EQ(failure.code, Failure::kFailed);
  EXPECT_EQ(failure.reason, "cannot read 'a': No such file or directory");
  EXPECT_FALSE(failure.lackOfResources);
  // The result is false again even though a failure is already held, so a caller can return it
  // either way.
  EXPECT_FALSE(failure.set(5, "later"));
}

}  // namespace
