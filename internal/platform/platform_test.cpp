// The POSIX side against the real file system, terminal and processes.
#include "internal/platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/env.h"

namespace ploven::platform {
namespace {

// A fresh folder per test, removed with its contents afterwards; a fixed
// umask so created modes are predictable.
class PlatformTest : public ::testing::Test {
 protected:
  // Runs before each test. The umask of 022 leaves the modes the tests ask for (0600, 0640, 0700,
  // 0755) unchanged, so ModeOf can compare them exactly.
  void SetUp() override {
    // umask returns the previous mask, which is kept so TearDown can put the process back as it
    // was.
    old_umask_ = umask(022);
    // mkdtemp rewrites the six X's in the buffer in place, so tmpl then names the created folder.
    // That is why the template is a mutable string passed by data(). On failure it returns nullptr
    // and the ASSERT ends SetUp.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ploven-platform-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // The real path, so it matches what the system reports as a cwd.
    dir_ = std::filesystem::canonical(tmpl).string();
  }
  // remove_all deletes links rather than their targets. Tests that take permissions away from a
  // folder give them back before this runs, so it can descend into every folder.
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    umask(old_umask_);
  }
  // Joins with "/" and no cleaning, so a test can pass odd spellings such as Sub("a/b/c/.") or
  // Sub("d//e/") through unchanged.
  std::string Sub(const std::string& rel) const { return dir_ + "/" + rel; }
  // Masks st_mode with 07777 to drop the file-type bits, leaving 0600 rather than 0100600 for a
  // regular file. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
  static int ModeOf(const std::string& p) {
    struct stat st;
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }

  std::string dir_;
  mode_t old_umask_ = 0;
};

using ploven::testing::ScopedEnv;

// A second write with mode 0600 onto a file chmod'ed to 0640 keeps 0640, so the mode only counts
// on creation. The shorter "short" replacing 22 bytes shows the file is truncated.
TEST_F(PlatformTest, WriteFileModeAppliesOnlyOnCreateAndTruncates) {
  const std::string p = Sub("state.json");
  ASSERT_TRUE(WriteFile(p, "a longer first content", 0600).ok());
  EXPECT_EQ(ModeOf(p), 0600);

  ASSERT_EQ(chmod(p.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFile(p, "short", 0600).ok());
  EXPECT_EQ(ModeOf(p), 0640);
  EXPECT_EQ(*ReadFile(p), "short");

  ASSERT_TRUE(WriteFile(p, "", 0600).ok());
  EXPECT_EQ(*ReadFile(p), "");

  // Bigger than any single pipe or page buffer.
  std::string big(3 * 1024 * 1024 + 7, 'x');
  // A NUL inside the 3 MiB + 7 byte data would cut the content short anywhere it was handled as a
  // C string.
  big[12345] = '\0';
  ASSERT_TRUE(WriteFile(p, big, 0600).ok());
  EXPECT_EQ(*ReadFile(p), big);
}

// A missing parent folder is kNotExist, while a path naming a folder fails with "is a directory"
// and a different kind.
TEST_F(PlatformTest, WriteFileErrors) {
  Status s = WriteFile(Sub("missing/x.json"), "x", 0600);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "open " + Sub("missing/x.json") + ": no such file or directory");
  EXPECT_TRUE(s.error().Is(Error::Kind::kNotExist));

  s = WriteFile(dir_, "x", 0600);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "open " + dir_ + ": is a directory");
  EXPECT_FALSE(s.error().Is(Error::Kind::kNotExist));
}

// For a folder the message says "read", not "open", so opening the folder succeeds and only the
// read fails.
TEST_F(PlatformTest, ReadFileErrors) {
  Result<std::string> r = ReadFile(Sub("config.json"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "open " + Sub("config.json") + ": no such file or directory");
  EXPECT_TRUE(r.error().Is(Error::Kind::kNotExist));

  r = ReadFile(dir_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "read " + dir_ + ": is a directory");
}

// Every level created gets the requested mode, not only the last one.
TEST_F(PlatformTest, MkdirAllCreatesParentsWithMode) {
  const std::string deep = Sub("a/b/c");
  ASSERT_TRUE(MkdirAll(deep, 0700).ok());
  for (const char* rel : {"a", "a/b", "a/b/c"}) EXPECT_EQ(ModeOf(Sub(rel)), 0700) << rel;

  // Existing folders are fine, also spelled with trailing separators or ".".
  EXPECT_TRUE(MkdirAll(deep, 0755).ok());
  // Trailing separators and a final "." still name the existing folder and count as success.
  EXPECT_TRUE(MkdirAll(deep + "//", 0755).ok());
  EXPECT_TRUE(MkdirAll(Sub("a/b/c/."), 0755).ok());
  // The later calls with 0755 leave the existing folder at 0700.
  EXPECT_EQ(ModeOf(deep), 0700);

  ASSERT_TRUE(MkdirAll(Sub("d//e/"), 0755).ok());
  EXPECT_EQ(ModeOf(Sub("d/e")), 0755);
}

// A regular file where a folder should be fails whether it is the target itself or a parent.
// Either way the message names the file, not the deeper path.
TEST_F(PlatformTest, MkdirAllStopsAtAFile) {
  ASSERT_TRUE(WriteFile(Sub("f"), "", 0600).ok());
  Status s = MkdirAll(Sub("f"), 0700);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "mkdir " + Sub("f") + ": not a directory");

  s = MkdirAll(Sub("f/sub/deeper"), 0700);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "mkdir " + Sub("f") + ": not a directory");

  // With write permission removed from dir_, creating "x", the first missing level, fails and that
  // level is the one named.
  ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
  s = MkdirAll(Sub("x/y"), 0700);
  // Permission is restored before any ASSERT can return early, so TearDown can still remove the
  // folder.
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  if (geteuid() != 0) {  // root may write anywhere
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), "mkdir " + Sub("x") + ": permission denied");
  }
}

// Rename replaces an existing target, which ends up with "v2". Its error message lists both paths
// separated by a space.
TEST_F(PlatformTest, RenameAndRemove) {
  ASSERT_TRUE(WriteFile(Sub("new.tmp"), "v2", 0600).ok());
  ASSERT_TRUE(WriteFile(Sub("exe"), "v1", 0600).ok());
  ASSERT_TRUE(Rename(Sub("new.tmp"), Sub("exe")).ok());
  EXPECT_EQ(*ReadFile(Sub("exe")), "v2");

  Status s = Rename(Sub("new.tmp"), Sub("exe"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(),
            "rename " + Sub("new.tmp") + " " + Sub("exe") + ": no such file or directory");

  ASSERT_TRUE(MkdirAll(Sub("d/e"), 0700).ok());
  s = Remove(Sub("d"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "remove " + Sub("d") + ": directory not empty");
  EXPECT_TRUE(Remove(Sub("d/e")).ok());
  EXPECT_TRUE(Remove(Sub("d")).ok());
  EXPECT_TRUE(Remove(Sub("exe")).ok());

  s = Remove(Sub("exe"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "remove " + Sub("exe") + ": no such file or directory");
  EXPECT_TRUE(s.error().Is(Error::Kind::kNotExist));
}

TEST_F(PlatformTest, StatAndLstat) {
  ASSERT_TRUE(WriteFile(Sub("file"), "12345", 0600).ok());
  ASSERT_TRUE(MkdirAll(Sub("folder"), 0700).ok());
  // The relative link target "folder" resolves against the link's own folder, so the link points
  // at Sub("folder").
  ASSERT_EQ(symlink("folder", Sub("link").c_str()), 0);

  Result<FileInfo> file = Stat(Sub("file"));
  ASSERT_TRUE(file.ok());
  EXPECT_TRUE(file->is_regular);
  EXPECT_FALSE(file->is_dir);
  EXPECT_EQ(file->size, 5);

  Result<FileInfo> folder = Stat(Sub("folder"));
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE(folder->is_dir);
  EXPECT_FALSE(folder->is_regular);

  // Stat follows the link and reports a folder with is_link false. Lstat reports the link itself,
  // with is_dir false.
  Result<FileInfo> followed = Stat(Sub("link"));
  ASSERT_TRUE(followed.ok());
  EXPECT_TRUE(followed->is_dir);
  EXPECT_FALSE(followed->is_link);

  Result<FileInfo> link = Lstat(Sub("link"));
  ASSERT_TRUE(link.ok());
  EXPECT_TRUE(link->is_link);
  EXPECT_FALSE(link->is_dir);

  Result<FileInfo> missing = Stat(Sub("none"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "stat " + Sub("none") + ": no such file or directory");
  EXPECT_TRUE(missing.error().Is(Error::Kind::kNotExist));
  missing = Lstat(Sub("none"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "lstat " + Sub("none") + ": no such file or directory");
}

// Byte order puts upper case, "_" (0x5F) and then lower case in sequence, and "\xc3\xa9" last
// because bytes compare as unsigned. Expected order: A, B.jsonl, Z, _x, a, b.jsonl, é.
TEST_F(PlatformTest, ReadDirSortsByBytes) {
  for (const char* name : {"b.jsonl", "B.jsonl", "_x", "a", "\xc3\xa9"}) {
    ASSERT_TRUE(WriteFile(Sub(name), "", 0600).ok());
  }
  ASSERT_TRUE(MkdirAll(Sub("A"), 0700).ok());
  ASSERT_EQ(symlink("A", Sub("Z").c_str()), 0);

  Result<std::vector<DirEntry>> entries = ReadDir(dir_);
  ASSERT_TRUE(entries.ok());
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) names.push_back(e.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"A", "B.jsonl", "Z", "_x", "a", "b.jsonl", "\xc3\xa9"}));
  // Index 0 is the real folder "A"; index 2 is "Z", a link to it, reported as a link and not as a
  // folder.
  EXPECT_TRUE((*entries)[0].is_dir);
  EXPECT_FALSE((*entries)[0].is_link);
  EXPECT_FALSE((*entries)[1].is_dir);
  EXPECT_TRUE((*entries)[2].is_link);
  EXPECT_FALSE((*entries)[2].is_dir);

  // A missing folder is reported with "open", like the other "open" failures above.
  Result<std::vector<DirEntry>> missing = ReadDir(Sub("none"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "open " + Sub("none") + ": no such file or directory");
  EXPECT_TRUE(missing.error().Is(Error::Kind::kNotExist));

  Result<std::vector<DirEntry>> file = ReadDir(Sub("a"));
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error().message(), "open " + Sub("a") + ": not a directory");
}

// Depth first in byte order: "2025" (0x32) comes before "B" (0x42), which comes before "a.jsonl"
// (0x61). Inside 2025 the order is "01", "link", "z.txt".
TEST_F(PlatformTest, WalkGoesDepthFirstAndReportsLinksWithoutFollowing) {
  ASSERT_TRUE(MkdirAll(Sub("root/2025/01"), 0700).ok());
  ASSERT_TRUE(MkdirAll(Sub("root/B"), 0700).ok());
  ASSERT_TRUE(MkdirAll(Sub("elsewhere"), 0700).ok());
  ASSERT_TRUE(WriteFile(Sub("elsewhere/hidden.jsonl"), "", 0600).ok());
  ASSERT_TRUE(WriteFile(Sub("root/2025/01/r.jsonl"), "", 0600).ok());
  ASSERT_TRUE(WriteFile(Sub("root/2025/z.txt"), "", 0600).ok());
  ASSERT_TRUE(WriteFile(Sub("root/a.jsonl"), "", 0600).ok());
  // The absolute link leads to elsewhere/hidden.jsonl. That file never appearing in seen shows the
  // link is not followed.
  ASSERT_EQ(symlink(Sub("elsewhere").c_str(), Sub("root/2025/link").c_str()), 0);

  std::vector<std::string> seen;
  Walk(Sub("root"), [&](const std::string& p, const DirEntry& e) {
    // Strips dir_ and the following "/" so the expected paths stay short and independent of the
    // temporary folder's name.
    seen.push_back(p.substr(dir_.size() + 1) + (e.is_dir ? " dir" : "") +
                   (e.is_link ? " link" : ""));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "root/2025 dir",
                      "root/2025/01 dir",
                      "root/2025/01/r.jsonl",
                      "root/2025/link link",
                      "root/2025/z.txt",
                      "root/B dir",
                      "root/a.jsonl",
                  }));

  seen.clear();
  // A missing root produces no calls at all, and no error is returned.
  Walk(Sub("none"), [&](const std::string& p, const DirEntry&) { seen.push_back(p); });
  EXPECT_TRUE(seen.empty());
}

TEST_F(PlatformTest, WalkSkipsUnreadableFolders) {
  // Root can read a folder with mode 0, so the test could not tell a skipped folder from a read
  // one.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ASSERT_TRUE(MkdirAll(Sub("root/closed"), 0700).ok());
  ASSERT_TRUE(WriteFile(Sub("root/closed/x"), "", 0600).ok());
  ASSERT_TRUE(WriteFile(Sub("root/y"), "", 0600).ok());
  ASSERT_EQ(chmod(Sub("root/closed").c_str(), 0), 0);
  std::vector<std::string> seen;
  Walk(Sub("root"),
       [&](const std::string& p, const DirEntry&) { seen.push_back(p.substr(dir_.size() + 1)); });
  // Restores permission before the expectation, so a failure still leaves the tree removable by
  // TearDown.
  ASSERT_EQ(chmod(Sub("root/closed").c_str(), 0700), 0);
  // "closed" itself is still visited because its entry comes from listing root; its content "x" is
  // not, and the walk carries on to "y".
  EXPECT_EQ(seen, (std::vector<std::string>{"root/closed", "root/y"}));
}

// A 5-byte buffer splits the 18-byte file into reads of 5, 5, 5 and 3, then a read of 0 marks the
// end.
TEST_F(PlatformTest, ReadOnlyFileReadsToEndAndMoves) {
  ASSERT_TRUE(WriteFile(Sub("t.jsonl"), "line one\nline two\n", 0600).ok());
  Result<ReadOnlyFile> opened = ReadOnlyFile::Open(Sub("t.jsonl"));
  ASSERT_TRUE(opened.ok());
  ReadOnlyFile file = std::move(*opened);
  std::string got;
  char buf[5];
  for (;;) {
    Result<size_t> n = file.Read(buf, sizeof buf);
    ASSERT_TRUE(n.ok());
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_EQ(got, "line one\nline two\n");

  Result<ReadOnlyFile> missing = ReadOnlyFile::Open(Sub("none"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "open " + Sub("none") + ": no such file or directory");

  // Opening a folder succeeds; only Read reports "is a directory".
  Result<ReadOnlyFile> folder = ReadOnlyFile::Open(dir_);
  ASSERT_TRUE(folder.ok());
  Result<size_t> n = folder->Read(buf, sizeof buf);
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().message(), "read " + dir_ + ": is a directory");
}

TEST_F(PlatformTest, EnvironmentAndHome) {
  {
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(HomeDir(), "/home/someone");
  }
  {
    // An empty HOME gives the same "" as an unset one.
    ScopedEnv home("HOME", "");
    EXPECT_EQ(HomeDir(), "");
  }
  {
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(HomeDir(), "");
  }
  // Getenv tells a variable set to "" apart from an unset one. GetenvOr turns both into "".
  ScopedEnv set("PLOVEN_PLATFORM_TEST_VAR", "");
  EXPECT_EQ(Getenv("PLOVEN_PLATFORM_TEST_VAR"), std::optional<std::string>(""));
  ScopedEnv unset("PLOVEN_PLATFORM_TEST_UNSET", std::nullopt);
  EXPECT_EQ(Getenv("PLOVEN_PLATFORM_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(GetenvOr("PLOVEN_PLATFORM_TEST_UNSET"), "");

  Result<std::string> host = Hostname();
  ASSERT_TRUE(host.ok());
  EXPECT_FALSE(host->empty());

  Result<std::string> exe = ExecutablePath();
  ASSERT_TRUE(exe.ok());
  // On Linux, /proc/self/exe with its links resolved names the running test binary.
  EXPECT_EQ(*exe, std::filesystem::canonical("/proc/self/exe").string());
}

TEST_F(PlatformTest, CurrentDirFollowsChangeDir) {
  Result<std::string> before = CurrentDir();
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE(MkdirAll(Sub("real"), 0700).ok());
  ASSERT_EQ(symlink("real", Sub("via").c_str()), 0);

  ASSERT_TRUE(ChangeDir(Sub("real")).ok());
  {
    // A PWD naming another folder is ignored, and the real path comes back.
    ScopedEnv pwd("PWD", "/somewhere/else");
    EXPECT_EQ(*CurrentDir(), Sub("real"));
  }
  {
    // A $PWD naming the same folder keeps the name the user typed.
    ScopedEnv pwd("PWD", Sub("via"));
    EXPECT_EQ(*CurrentDir(), Sub("via"));
  }
  // "x" does not exist, so "x/../y" must be resolved by text against the current folder, giving
  // Sub("real/y").
  EXPECT_EQ(path::Abs("x/../y"), Sub("real/y"));

  Status s = ChangeDir(Sub("none"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "chdir " + Sub("none") + ": no such file or directory");
  // Goes back to the original folder so later tests do not run inside dir_, which TearDown
  // deletes.
  ASSERT_TRUE(ChangeDir(*before).ok());
}

// Starts a child that runs ReadLineNoEcho with `fd` as standard input and
// reports "ok:<line>" or "error:<message>"; Collect waits for that report.
struct Reader {
  // The child's process id, which Collect reaps.
  pid_t pid;
  // The read end of the pipe the child writes its report to.
  int report_fd;
};

// The child points standard input at fd and uses _exit, so stdio buffers and exit handlers
// inherited from the test process do not run twice. The parent closes its write end, otherwise
// Collect's read would never see end of file.
Reader StartReader(int fd) {
  int result[2];
  EXPECT_EQ(pipe(result), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(result[0]);
    dup2(fd, 0);
    Result<std::string> line = ReadLineNoEcho();
    std::string report = line.ok() ? "ok:" + *line : "error:" + line.error().message();
    ssize_t ignored = write(result[1], report.data(), report.size());
    (void)ignored;
    _exit(0);
  }
  close(result[1]);
  return {pid, result[0]};
}

// Reads until end of file, which comes once the child has exited and closed its end. It then reaps
// the child and ignores the exit status.
std::string Collect(const Reader& reader) {
  std::string report;
  char buf[256];
  ssize_t n;
  while ((n = read(reader.report_fd, buf, sizeof buf)) > 0) {
    report.append(buf, static_cast<size_t>(n));
  }
  close(reader.report_fd);
  int status;
  waitpid(reader.pid, &status, 0);
  return report;
}

// With a pipe as standard input, the terminal query fails and the message is the lower-case system
// text for that error.
TEST(ReadLineNoEcho, FailsWhenStandardInputIsNotATerminal) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "secret\n", 7), 7);
  close(in[1]);
  EXPECT_EQ(Collect(StartReader(in[0])), "error:inappropriate ioctl for device");
  close(in[0]);
  // The descriptor is checked after being closed and is reported as not a console.
  EXPECT_FALSE(IsTerminal(in[0]));
}

TEST(ReadLineNoEcho, ReadsALineFromATerminalWithoutEcho) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(IsTerminal(slave));

  // The child switches echo off; only then does the "user" type, as typing
  // earlier would be echoed by the terminal before anyone reads it.
  Reader reader = StartReader(slave);
  termios t;
  for (int i = 0; i < 2000; ++i) {
    if (tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Enter sends a carriage return, which the terminal turns into a line end.
  ASSERT_EQ(write(master, "pass word\r", 10), 10);
  EXPECT_EQ(Collect(reader), "ok:pass word");

  // The settings are back, and nothing was echoed.
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  // ECHO is set again after ReadLineNoEcho returns.
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  // A zero timeout drains whatever the terminal wrote back to the master side without blocking.
  pollfd p{master, POLLIN, 0};
  std::string echoed;
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0) {
    char buf[64];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    echoed.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(echoed.find("pass"), std::string::npos) << echoed;
  close(master);
  close(slave);
}

// An exit code from the child comes back as the value, not as an error.
TEST_F(PlatformTest, RunAttachedReturnsExitStatus) {
  EXPECT_EQ(*RunAttached("sh", {"-c", "exit 0"}, ""), 0);
  EXPECT_EQ(*RunAttached("sh", {"-c", "exit 2"}, ""), 2);

  // Runs in the given folder, with arguments passed as separate words.
  ASSERT_TRUE(MkdirAll(Sub("work dir"), 0700).ok());
  // With sh -c, the word after the script becomes $0, so "$@" holds "a b" and "$x". The output
  // shows both kept as single words and "$x" not expanded. pwd matches Sub because dir_ is
  // canonical.
  ASSERT_EQ(*RunAttached("sh", {"-c", "pwd > out; printf '%s|' \"$@\" >> out", "sh", "a b", "$x"},
                         Sub("work dir")),
            0);
  EXPECT_EQ(*ReadFile(Sub("work dir/out")), Sub("work dir") + "\na b|$x|");

  // The shell kills itself with SIGKILL, so the result is an error rather than an exit status.
  Result<int> killed = RunAttached("sh", {"-c", "kill -KILL $$"}, "");
  ASSERT_FALSE(killed.ok());
  EXPECT_EQ(killed.error().message(), "signal: killed");
}

TEST_F(PlatformTest, RunAttachedStartFailures) {
  Result<int> r = RunAttached("ploven-no-such-program", {}, "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "exec: \"ploven-no-such-program\": executable file not found in $PATH");

  // A missing start folder fails with a chdir message before anything runs.
  r = RunAttached("sh", {"-c", "exit 0"}, Sub("none"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "chdir " + Sub("none") + ": no such file or directory");

  // A file without execute bits, named by a path containing "/", fails with "fork/exec" and the
  // full path.
  ASSERT_TRUE(WriteFile(Sub("plain"), "#!/bin/sh\n", 0644).ok());
  r = RunAttached(Sub("plain"), {}, "");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "fork/exec " + Sub("plain") + ": permission denied");

  {
    // With PATH unset, even "sh" is not found.
    ScopedEnv path("PATH", std::nullopt);
    r = RunAttached("sh", {}, "");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "exec: \"sh\": executable file not found in $PATH");
  }
}

TEST_F(PlatformTest, RunAttachedNeverRunsAProgramFromItsStartFolder) {
  ASSERT_TRUE(MkdirAll(Sub("bin"), 0755).ok());
  ASSERT_TRUE(MkdirAll(Sub("repo"), 0755).ok());
  ASSERT_TRUE(WriteFile(Sub("bin/agent"), "#!/bin/sh\nexit 4\n", 0755).ok());
  ASSERT_TRUE(WriteFile(Sub("repo/agent"), "#!/bin/sh\nexit 5\n", 0755).ok());
  const std::string refused =
      "exec: \"agent\": cannot run executable found relative to current directory";

  // bin comes first on the search path, so "agent" normally resolves to bin/agent, which exits 4.
  ScopedEnv path("PATH", Sub("bin") + ":/usr/bin:/bin");
  EXPECT_EQ(*RunAttached("agent", {}, ""), 4);
  // Another file of that name where it would start.
  Result<int> r = RunAttached("agent", {}, Sub("repo"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), refused);
  // The very file found on the search path is fine.
  EXPECT_EQ(*RunAttached("agent", {}, Sub("bin")), 4);

  // Only in the start folder: refused, not "not found".
  ASSERT_TRUE(Remove(Sub("bin/agent")).ok());
  // With only repo/agent left, the result is the refusal and not "not found".
  r = RunAttached("agent", {}, Sub("repo"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), refused);

  // Found through a relative or empty search path entry.
  const std::string before = *CurrentDir();
  ASSERT_TRUE(ChangeDir(Sub("repo")).ok());
  // An empty entry, "." and "../repo" each lead from repo back to repo/agent, so all three are
  // refused.
  for (const char* search : {":/usr/bin", ".:/usr/bin", "../repo"}) {
    ScopedEnv relative("PATH", std::string(search));
    r = RunAttached("agent", {}, "");
    ASSERT_FALSE(r.ok()) << search;
    EXPECT_EQ(r.error().message(), refused) << search;
  }
  // Returns to the saved folder before dir_ is removed.
  ASSERT_TRUE(ChangeDir(before).ok());
}

}  // namespace
}  // namespace ploven::platform
