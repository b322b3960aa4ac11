#include "server/list_cache.h"

#include <gtest/gtest.h>

namespace ploven::server {
namespace {

std::shared_ptr<const std::string> Text(const char* s) {
  return std::make_shared<const std::string>(s);
}

TEST(ListCacheTest, AnswerBuiltBeforeAWriteIsNotKept) {
  ListCache cache;
  uint64_t v = 0;
  EXPECT_EQ(cache.Get(1, &v), nullptr);
  // A reader built its answer from the store, then a write committed and
  // invalidated before the reader stored it: the old answer must not stay.
  cache.Invalidate(1);
  cache.Put(1, v, Text("stale"));
  uint64_t v2 = 0;
  EXPECT_EQ(cache.Get(1, &v2), nullptr);
  cache.Put(1, v2, Text("fresh"));
  EXPECT_EQ(*cache.Get(1, &v2), "fresh");
}

TEST(ListCacheTest, WritesInvalidateOnlyTheirAccount) {
  ListCache cache;
  uint64_t v1 = 0, v2 = 0;
  cache.Get(1, &v1);
  cache.Get(2, &v2);
  cache.Put(1, v1, Text("one"));
  cache.Put(2, v2, Text("two"));
  cache.Invalidate(2);
  EXPECT_EQ(*cache.Get(1, &v1), "one");
  EXPECT_EQ(cache.Get(2, &v2), nullptr);
}

}  // namespace
}  // namespace ploven::server
