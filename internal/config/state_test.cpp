/*
 * Tests state.json inside the ConfigDirTest fixture. Loading must keep whatever entries and fields
 * fit and drop the rest without failing; saving must be compact, sorted by id bytes, escaped and
 * mode 0600; and a saved table must load back unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "internal/config/config.h"
#include "internal/config/test_env.h"
#include "internal/platform/platform.h"

namespace ploven::config {
namespace {

using StateTest = ConfigDirTest;

struct Want {
  std::string id;
  int64_t offset;
  std::string hash;
};

// Walks the map in its key order, so want must list ids in ascending byte order; a size mismatch
// stops the check before the walk.
void ExpectState(const State& got, const std::vector<Want>& want, const std::string& name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  auto it = got.begin();
  for (const Want& w : want) {
    EXPECT_EQ(it->first, w.id) << name;
    EXPECT_EQ(it->second.Offset, w.offset) << name << " " << w.id;
    EXPECT_EQ(it->second.Hash, w.hash) << name << " " << w.id;
    ++it;
  }
}

TEST_F(StateTest, MissingFileIsEmpty) { EXPECT_TRUE(LoadState().empty()); }

TEST_F(StateTest, LoadKeepsWhatFits) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"null", "null", {}},
      {"empty file", "", {}},
      {"broken", R"({"a":{"offset":1,"hash":"h"})", {}},
      {"trailing garbage", R"({"a":{"offset":1,"hash":"h"}} x)", {}},
      {"array", R"([{"offset":1}])", {}},
      {"string", R"("a")", {}},
      {"good", R"({"s1":{"offset":10,"hash":"abc"}})", {{"s1", 10, "abc"}}},
      {"partly wrong types",
       R"({"num":7,"nul":null,"arr":[1],"str":"x",)"
       R"("badoff":{"offset":"12","hash":"k"},"badhash":{"offset":3,"hash":9},)"
       R"("frac":{"offset":1.5,"hash":"q"},"case":{"OFFSET":2,"Hash":"z"},)"
       R"("extra":{"offset":4,"hash":"e","more":true}})",
       {{"arr", 0, ""},
        {"badhash", 3, ""},
        {"badoff", 0, "k"},
        {"case", 2, "z"},
        {"extra", 4, "e"},
        {"frac", 0, "q"},
        {"nul", 0, ""},
        {"num", 0, ""},
        {"str", 0, ""}}},
      {"later duplicate replaces the whole entry",
       R"({"x":{"offset":1,"hash":"a"},"x":{"hash":"b"}})",
       {{"x", 0, "b"}}},
      {"large offsets exactly",
       R"({"big":{"offset":9007199254740993,"hash":""}})",
       {{"big", 9007199254740993, ""}}},
  };
  ASSERT_TRUE(platform::MkdirAll(CfgDir(), 0700).ok());
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::WriteFile(StatePath(), c.content, 0600).ok());
    ExpectState(LoadState(), c.want, c.name);
  }
}

TEST_F(StateTest, SaveIsCompactAndSorted) {
  State s;
  s["b"] = {2, "hb"};
  s["\xc3\xa9"] = {5, "he"};
  s["a-"] = {-1, ""};
  // Ids sort by bytes: "B" comes before "a", "a" before "a-", and the two-byte é after all of
  // ASCII. The largest int64 offset is written in full.
  s["B"] = {9223372036854775807, "hB"};
  s["a"] = {1, "<&>"};
  ASSERT_TRUE(SaveState(s).ok());
  Result<std::string> text = platform::ReadFile(StatePath());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, R"({"B":{"offset":9223372036854775807,"hash":"hB"},)"
                   R"("a":{"offset":1,"hash":"\u003c\u0026\u003e"},"a-":{"offset":-1,"hash":""},)"
                   R"("b":{"offset":2,"hash":"hb"},)"
                   "\"\xc3\xa9\":{\"offset\":5,\"hash\":\"he\"}}");
  struct stat st;
  ASSERT_EQ(stat(StatePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  ExpectState(LoadState(),
              {{"B", 9223372036854775807, "hB"},
               {"a", 1, "<&>"},
               {"a-", -1, ""},
               {"b", 2, "hb"},
               {"\xc3\xa9", 5, "he"}},
              "round trip");
}

TEST_F(StateTest, NullFileSavesAsEmptyObject) {
  ASSERT_TRUE(platform::MkdirAll(CfgDir(), 0700).ok());
  ASSERT_TRUE(platform::WriteFile(StatePath(), "null", 0600).ok());
  ASSERT_TRUE(SaveState(LoadState()).ok());
  EXPECT_EQ(*platform::ReadFile(StatePath()), "{}");
}

}  // namespace
}  // namespace ploven::config
