/*
 * Tests for Error and Result: message joining and the cause chain left by Wrap, kind lookup
 * through causes by Is, that Wrap keeps its own copy of the cause, and how Result and Status
 * report values and errors.
 */
#include "internal/base/error.h"

#include <string>

#include <gtest/gtest.h>

namespace ploven {
namespace {

TEST(Error, WrapJoinsMessagesAndKeepsCause) {
  Error root("no such file", Error::Kind::kNotExist);
  Error mid = Error::Wrap("read config", root);
  Error top = Error::Wrap("load", mid);
  EXPECT_EQ(top.message(), "load: read config: no such file");
  // Wrap gives the new error kOther even when its cause is kNotExist; only Is looks down the
  // chain.
  EXPECT_EQ(top.kind(), Error::Kind::kOther);
  ASSERT_NE(top.cause(), nullptr);
  EXPECT_EQ(top.cause()->message(), "read config: no such file");
  ASSERT_NE(top.cause()->cause(), nullptr);
  EXPECT_EQ(top.cause()->cause()->message(), "no such file");
  EXPECT_EQ(top.cause()->cause()->cause(), nullptr);
}

TEST(Error, IsLooksThroughCauses) {
  Error missing("gone", Error::Kind::kNotExist);
  Error other("denied");
  EXPECT_TRUE(missing.Is(Error::Kind::kNotExist));
  EXPECT_TRUE(Error::Wrap("b", Error::Wrap("a", missing)).Is(Error::Kind::kNotExist));
  EXPECT_FALSE(Error::Wrap("a", other).Is(Error::Kind::kNotExist));
  EXPECT_TRUE(Error::Wrap("a", other).Is(Error::Kind::kOther));
  // A message that merely reads like a missing file is not one.
  EXPECT_FALSE(Error("a: gone").Is(Error::Kind::kNotExist));
}

TEST(Error, WrapCopiesTheCause) {
  Error cause("first");
  Error wrapped = Error::Wrap("ctx", cause);
  // Reassigning the original after wrapping must not change the wrapped error, because Wrap holds
  // its own shared copy.
  cause = Error("second");
  EXPECT_EQ(wrapped.message(), "ctx: first");
  EXPECT_EQ(wrapped.cause()->message(), "first");
}

TEST(Result, ValueOrError) {
  Result<int> ok = 3;
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 3);
  Result<std::string> bad = Error("broken");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "broken");
  Status fine = Ok();
  EXPECT_TRUE(fine.ok());
  // A wrapped Error converts implicitly to Status, and error().Is still finds the kind of the
  // inner cause.
  Status failed = Error::Wrap("ctx", Error("x", Error::Kind::kNotExist));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "ctx: x");
  EXPECT_TRUE(failed.error().Is(Error::Kind::kNotExist));
}

}  // namespace
}  // namespace ploven
