/*
 * Tests config.json through the real file system, inside the ConfigDirTest fixture, whose
 * configuration directory sits two levels below a fresh HOME, so Save must create both levels. The
 * cases cover a missing file, the exact saved text and file modes, a round trip, lenient reading,
 * the errors Load passes through, an uncreatable directory and SaltBytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "internal/config/config.h"
#include "internal/config/test_env.h"
#include "internal/json/json.h"
#include "internal/platform/platform.h"

namespace ploven::config {
namespace {

// Returns the permission bits of p, or -1 when stat fails, so a missing path never equals an
// expected mode.
int ModeOf(const std::string& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return -1;
  return st.st_mode & 0777;
}

using ConfigFileTest = ConfigDirTest;

TEST_F(ConfigFileTest, LoadWithoutFileIsNotConfigured) {
  Result<std::optional<Config>> got = Load();
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_FALSE(got->has_value());
}

TEST_F(ConfigFileTest, SaveLayoutAndModes) {
  Config c;
  c.ServerURL = "https://relay.example/a?b=<c>&d";
  c.Token = "tok\"en\\";
  c.Salt = "AAECAwQFBgcICQoLDA0ODw==";
  c.Device = "d\xc3\xa9vice";
  c.CacheKey = true;
  ASSERT_TRUE(Save(c).ok());

  Result<std::string> text = platform::ReadFile(Path());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "{\n"
            "  \"server_url\": \"https://relay.example/a?b=\\u003cc\\u003e\\u0026d\",\n"
            "  \"token\": \"tok\\\"en\\\\\",\n"
            "  \"salt\": \"AAECAwQFBgcICQoLDA0ODw==\",\n"
            "  \"device\": \"d\xc3\xa9vice\",\n"
            "  \"cache_key\": true\n"
            "}");
  EXPECT_EQ(ModeOf(Path()), 0600);
  EXPECT_EQ(ModeOf(CfgDir()), 0700);
  // The intermediate directory made on the way also gets mode 0700.
  EXPECT_EQ(ModeOf(tmp_.Sub("home/cfg")), 0700);

  Result<std::optional<Config>> back = Load();
  ASSERT_TRUE(back.ok() && back->has_value());
  const Config& b = **back;
  EXPECT_EQ(b.ServerURL, c.ServerURL);
  EXPECT_EQ(b.Token, c.Token);
  EXPECT_EQ(b.Salt, c.Salt);
  EXPECT_EQ(b.Device, c.Device);
  EXPECT_TRUE(b.CacheKey);
}

// Empty strings and a false flag are still written, so the layout never loses a line.
TEST_F(ConfigFileTest, SaveOfEmptyRecordKeepsSevenLines) {
  ASSERT_TRUE(Save(Config{}).ok());
  Result<std::string> text = platform::ReadFile(Path());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "{\n  \"server_url\": \"\",\n  \"token\": \"\",\n  \"salt\": \"\",\n"
            "  \"device\": \"\",\n  \"cache_key\": false\n}");
}

TEST_F(ConfigFileTest, LoadIsLenient) {
  struct Case {
    const char* name;
    std::string content;
    Config want;
  };
  // A bare null decodes like an empty object, and when two names differ only in case, the later
  // one wins.
  const Case cases[] = {
      {"empty object", "{}", {}},
      {"null", "null", {}},
      {"any order, any case, unknown members",
       R"({"Cache_Key":true,"DEVICE":"pc","extra":[1,{}],"Salt":"","token":"t","server_URL":"u"})",
       {"u", "t", "", "pc", true}},
      {"last duplicate wins", R"({"token":"a","TOKEN":"b"})", {"", "b", "", "", false}},
  };
  ASSERT_TRUE(platform::MkdirAll(CfgDir(), 0700).ok());
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::WriteFile(Path(), c.content, 0600).ok());
    Result<std::optional<Config>> got = Load();
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message();
    ASSERT_TRUE(got->has_value()) << c.name;
    const Config& g = **got;
    EXPECT_EQ(g.ServerURL, c.want.ServerURL) << c.name;
    EXPECT_EQ(g.Token, c.want.Token) << c.name;
    EXPECT_EQ(g.Salt, c.want.Salt) << c.name;
    EXPECT_EQ(g.Device, c.want.Device) << c.name;
    EXPECT_EQ(g.CacheKey, c.want.CacheKey) << c.name;
  }
}

TEST_F(ConfigFileTest, LoadErrors) {
  ASSERT_TRUE(platform::MkdirAll(CfgDir(), 0700).ok());
  const std::string broken = R"({"token": )";
  ASSERT_TRUE(platform::WriteFile(Path(), broken, 0600).ok());
  Result<std::optional<Config>> got = Load();
  ASSERT_FALSE(got.ok());
  // Load returns json::Decode's error unchanged, so its message matches a direct decode of the
  // same text.
  EXPECT_EQ(got.error().message(), json::Decode(broken).error().message());

  ASSERT_TRUE(platform::WriteFile(Path(), R"({"cache_key":"yes"})", 0600).ok());
  got = Load();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(),
            "json: cannot unmarshal string into field Config.cache_key of type bool");

  // Present but unreadable: a folder where the file should be.
  ASSERT_TRUE(platform::Remove(Path()).ok());
  // A directory at the file's path makes reading fail with an error other than kNotExist, which
  // Load must report instead of treating the device as unconfigured.
  ASSERT_TRUE(platform::MkdirAll(Path(), 0700).ok());
  got = Load();
  ASSERT_FALSE(got.ok());
  EXPECT_FALSE(got.error().Is(Error::Kind::kNotExist));
}

TEST_F(ConfigFileTest, SaveReportsAnUncreatableDirectory) {
  // A regular file where a parent directory should be makes MkdirAll fail, and the error names
  // that file.
  ASSERT_TRUE(platform::WriteFile(tmp_.Sub("file"), "x", 0600).ok());
  ScopedEnv dir("PLOVEN_CONFIG_DIR", tmp_.Sub("file/sub"));
  Status st = Save(Config{});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "mkdir " + tmp_.Sub("file") + ": not a directory");
}

TEST(SaltBytesTest, DecodesStandardBase64) {
  Config c;
  c.Salt = "AAECAwQFBgcICQoLDA0ODw==";
  Result<std::string> salt = c.SaltBytes();
  ASSERT_TRUE(salt.ok());
  EXPECT_EQ(salt->size(), 16u);
  EXPECT_EQ((*salt)[15], '\x0f');

  c.Salt = "";
  salt = c.SaltBytes();
  ASSERT_TRUE(salt.ok());
  EXPECT_EQ(*salt, "");

  // '-' is outside the standard alphabet, and the error points at its byte offset, 4.
  c.Salt = "AAEC-wQF";
  salt = c.SaltBytes();
  ASSERT_FALSE(salt.ok());
  EXPECT_EQ(salt.error().message(), "illegal base64 data at input byte 4");
}

}  // namespace
}  // namespace ploven::config
