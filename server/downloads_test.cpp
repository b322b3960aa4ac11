// The download site under /static/downloads/, over real HTTP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "server/test_http.h"
#include "testing/relay_fixture.h"

namespace ploven::server {
namespace {

// Binary mode keeps `exe_`'s NUL and 0xff bytes unchanged; a failed write is not checked here.
void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

class DownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder gets one of each kind the server must tell apart: plain files (one name with a
    // space), a dotfile, a subfolder with a file inside, and a symlink to the relay's database in
    // its data folder, whose target exists and must still be refused.
    WriteFile(relay_.downloads_dir() + "/ploven_windows_amd64.exe", exe_);
    WriteFile(relay_.downloads_dir() + "/SHA256SUMS", "abc  ploven_windows_amd64.exe\n");
    WriteFile(relay_.downloads_dir() + "/with space.txt", "spaced");
    WriteFile(relay_.downloads_dir() + "/.hidden", "hidden");
    mkdir((relay_.downloads_dir() + "/sub").c_str(), 0755);
    WriteFile(relay_.downloads_dir() + "/sub/inner", "inner");
    ASSERT_EQ(symlink((relay_.data_dir() + "/relay.db").c_str(),
                      (relay_.downloads_dir() + "/db-link").c_str()),
              0);
  }

  // The request is written by hand, so the target is sent exactly as given, with dots, backslashes
  // and escapes untouched.
  int StatusOf(const std::string& target) {
    return test::RawStatus(test::RawExchange(
        relay_.port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  }

  ploven::testing::RelayServer relay_;
  // The explicit length keeps the bytes after the embedded NUL, where the plain `const char*`
  // constructor would stop.
  const std::string exe_ = std::string("MZ\0\x01\xff binary", 11);
};

TEST_F(DownloadsTest, ServesPlainFilesWithoutAToken) {
  test::Http anon(relay_.url(), "");
  test::Answer exe = anon.Get("/static/downloads/ploven_windows_amd64.exe");
  EXPECT_EQ(exe.status, 200);
  EXPECT_EQ(exe.body, exe_);
  EXPECT_EQ(exe.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(anon.Get("/static/downloads/SHA256SUMS").body, "abc  ploven_windows_amd64.exe\n");
  // The router percent-decodes the name before it is used, so `%20` reaches the file with the
  // space.
  EXPECT_EQ(anon.Get("/static/downloads/with%20space.txt").body, "spaced");
}

TEST_F(DownloadsTest, NothingOutsideTheFolderOrBesidesPlainFilesIsReachable) {
  // Each target tries another way past the folder. Some are refused by the router, such as
  // `../data/relay.db`, which splits into more than three segments. Others decode to a single
  // segment that is not a plain file. Trailing "/" gives an empty name, and the bare folder path
  // has only two segments.
  const std::string targets[] = {
      "/static/downloads/../data/relay.db",
      "/static/downloads/%2e%2e/data/relay.db",
      "/static/downloads/%2e%2e%2fdata%2frelay.db",
      "/static/downloads/..%2Fdata%2Frelay.db",
      "/static/downloads/%2E%2E",
      "/static/downloads/..",
      "/static/downloads/.",
      "/static/downloads/" + relay_.data_dir() + "/relay.db",
      "/static/downloads/%2F" + relay_.data_dir().substr(1) + "%2Frelay.db",
      "/static/downloads/..\\data\\relay.db",
      "/static/downloads/..%5Cdata%5Crelay.db",
      "/static/downloads/sub/inner",
      "/static/downloads/sub%2Finner",
      "/static/downloads/sub",
      "/static/downloads/.hidden",
      "/static/downloads/db-link",
      "/static/downloads/missing",
      "/static/downloads/",
      "/static/downloads",
      "/static/downloads/SHA256SUMS%00.txt",
  };
  for (const std::string& t : targets) EXPECT_EQ(StatusOf(t), 404) << t;
  // The same fixture still serves a plain file, so the 404s above come from the checks.
  EXPECT_EQ(StatusOf("/static/downloads/SHA256SUMS"), 200);
}

TEST(DownloadsOffTest, WithoutAFolderNothingIsServed) {
  ploven::testing::TempDir dir;
  // The fixture always passes --downloads; a second relay on the same data
  // is refused, so this one gets its own.
  ploven::testing::RunResult r =
      ploven::testing::Run(ploven::testing::RelayBin(),
                           {"serve", "--downloads", dir.Sub("missing"), "--data", dir.Sub("d")});
  // Exit code 1, with a message naming the path, is what a `--downloads` path that does not exist
  // gives.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "ploven-relay: downloads folder " + dir.Sub("missing") + " is not a folder\n");
}

}  // namespace
}  // namespace ploven::server
