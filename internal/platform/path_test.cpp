// Both rule sets run everywhere, so the Windows rules are checked here too.
// The expected values are those of Go's path/filepath, which shaped the
// paths stored by earlier builds.
#include "internal/platform/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ploven::path {
namespace {

struct Case {
  std::string in;
  std::string want;
};

TEST(PosixPath, Clean) {
  const std::vector<Case> cases = {
      {"", "."},
      {".", "."},
      {"..", ".."},
      {"../..", "../.."},
      {"/", "/"},
      {"abc/def", "abc/def"},
      // Trailing separators go.
      {"abc/", "abc"},
      {"./", "."},
      {"../../", "../.."},
      {"/abc/", "/abc"},
      // Repeated separators collapse.
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc//", "/abc"},
      // "." elements vanish.
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      // ".." resolves lexically, stops at the root, stays at the front of
      // relative paths.
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"/../abc", "/abc"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"abc/../../././../def", "../../def"},
      // Backslashes and colons are ordinary bytes here.
      {"a\\b/../c:", "c:"},
  };
  for (const Case& c : cases) EXPECT_EQ(posix::Clean(c.in), c.want) << c.in;
}

TEST(WindowsPath, Clean) {
  const std::vector<Case> cases = {
      {"", "."},
      {"a/b\\c", "a\\b\\c"},
      {"a\\b\\", "a\\b"},
      {"c:", "c:."},
      {"c:\\", "c:\\"},
      {"c:/", "c:\\"},
      {"c:\\abc", "c:\\abc"},
      {"c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
      {"c:\\abc\\def\\..\\..", "c:\\"},
      {"c:\\..\\abc", "c:\\abc"},
      {"c:..\\abc", "c:..\\abc"},
      {"c:\\b:\\..\\..\\..\\d", "c:\\d"},
      {"\\", "\\"},
      {"/", "\\"},
      // UNC: host and share are the volume; ".." cannot climb out of it.
      {"\\\\host\\share\\foo\\..\\bar", "\\\\host\\share\\bar"},
      {"//host/share/foo/../baz", "\\\\host\\share\\baz"},
      {"\\\\host\\share\\foo\\..\\..\\..\\..\\bar", "\\\\host\\share\\bar"},
      {"\\\\a\\b", "\\\\a\\b"},
      {"\\\\a\\b\\", "\\\\a\\b\\"},
      {"\\\\i\\..\\c$", "\\\\i\\..\\c$"},
      {"//abc//", "\\\\abc\\\\"},
      // Device paths.
      {"\\\\.\\C:\\a\\..\\..\\..\\..\\bar", "\\\\.\\C:\\bar"},
      {"\\\\?\\C:\\", "\\\\?\\C:\\"},
      // Cleaning never makes a volume or a device path out of a relative path.
      {"a/../c:", ".\\c:"},
      {"a/../c:/a", ".\\c:\\a"},
      {"a/../../c:", "..\\c:"},
      {"foo:bar", "foo:bar"},
      {".\\c:", ".\\c:"},
      {"/a/../?"
       "?/a",
       "\\.\\??\\a"},  // split, or "??/" reads as a trigraph
  };
  for (const Case& c : cases) EXPECT_EQ(windows::Clean(c.in), c.want) << c.in;
}

struct JoinCase {
  std::vector<std::string> parts;
  std::string want;
};

TEST(PosixPath, Join) {
  const std::vector<JoinCase> cases = {
      {{}, ""},
      {{""}, ""},
      {{"", ""}, ""},
      {{"a"}, "a"},
      {{"a", "b"}, "a/b"},
      {{"a", ""}, "a"},
      {{"", "b"}, "b"},
      {{"a", "", "b"}, "a/b"},
      {{"/", "a"}, "/a"},
      {{"/", ""}, "/"},
      {{"/", "/a"}, "/a"},
      {{"a/", "b/"}, "a/b"},
      {{"/home/u", "~/x/../y"}, "/home/u/~/y"},
      {{"/home/u", ".claude", "projects"}, "/home/u/.claude/projects"},
  };
  for (const JoinCase& c : cases) EXPECT_EQ(posix::JoinList(c.parts), c.want);
  EXPECT_EQ(posix::Join({"a", "", "b", "../c"}), "a/c");
}

TEST(WindowsPath, Join) {
  const std::vector<JoinCase> cases = {
      {{}, ""},
      {{"", ""}, ""},
      {{"directory", "file"}, "directory\\file"},
      {{"C:\\Windows\\", "System32"}, "C:\\Windows\\System32"},
      {{"C:\\Windows\\", ""}, "C:\\Windows"},
      {{"C:\\", "Windows"}, "C:\\Windows"},
      // A bare drive keeps the next part relative to that drive's folder.
      {{"C:", "a"}, "C:a"},
      {{"C:", "a\\b"}, "C:a\\b"},
      {{"C:", "", "b"}, "C:b"},
      {{"C:", ""}, "C:."},
      {{"C:", "\\a"}, "C:\\a"},
      {{"C:.", "a"}, "C:a"},
      {{"C:a", "b", "d"}, "C:a\\b\\d"},
      {{"\\\\host\\share", "foo"}, "\\\\host\\share\\foo"},
      {{"//host/share", "foo/bar"}, "\\\\host\\share\\foo\\bar"},
      {{"\\", ""}, "\\"},
      {{"\\", "a", "b"}, "\\a\\b"},
      // Joined parts never form a UNC name unless the first one does.
      {{"\\", "\\\\a\\b", "c"}, "\\a\\b\\c"},
      {{"\\\\", "a", "b"}, "\\\\a\\b"},
      {{"a:\\b\\c", "x\\..\\y:\\..\\..\\z"}, "a:\\b\\z"},
      {{"\\", "??\\a"}, "\\.\\??\\a"},
  };
  for (const JoinCase& c : cases) EXPECT_EQ(windows::JoinList(c.parts), c.want);
  EXPECT_EQ(windows::Join({"C:\\Users\\u", "", ".codex", "sessions/2025"}),
            "C:\\Users\\u\\.codex\\sessions\\2025");
}

TEST(PosixPath, BaseAndDir) {
  struct BaseDir {
    std::string in, base, dir;
  };
  const std::vector<BaseDir> cases = {
      {"", ".", "."},
      {".", ".", "."},
      {"/.", ".", "/"},
      {"/", "/", "/"},
      {"////", "/", "/"},
      {"/foo", "foo", "/"},
      {"x/", "x", "x"},
      {"abc", "abc", "."},
      {"abc/def", "def", "abc"},
      {"a/b/.x", ".x", "a/b"},
      {"a/b/c.x/", "c.x", "a/b/c.x"},
      {"a//b//c", "c", "a/b"},
  };
  for (const BaseDir& c : cases) {
    EXPECT_EQ(posix::Base(c.in), c.base) << c.in;
    EXPECT_EQ(posix::Dir(c.in), c.dir) << c.in;
  }
}

TEST(WindowsPath, BaseAndDir) {
  struct BaseDir {
    std::string in, base, dir;
  };
  const std::vector<BaseDir> cases = {
      {"c:\\", "\\", "c:\\"},
      {"c:.", ".", "c:."},
      {"c:", "\\", "c:."},
      {"c:\\a\\b", "b", "c:\\a"},
      {"c:/a/b", "b", "c:\\a"},
      {"c:a\\b", "b", "c:a"},
      {"c:a\\b\\c", "c", "c:a\\b"},
      {"a\\b\\", "b", "a\\b"},
      {"\\\\host\\share", "\\", "\\\\host\\share"},
      {"\\\\host\\share\\", "\\", "\\\\host\\share\\"},
      {"\\\\host\\share\\a", "a", "\\\\host\\share\\"},
      {"\\\\host\\share\\a\\b", "b", "\\\\host\\share\\a"},
      {"//host/share/a/b", "b", "\\\\host\\share\\a"},
  };
  for (const BaseDir& c : cases) {
    EXPECT_EQ(windows::Base(c.in), c.base) << c.in;
    EXPECT_EQ(windows::Dir(c.in), c.dir) << c.in;
  }
}

TEST(PosixPath, IsAbs) {
  for (const char* p : {"/", "/usr/bin/gcc", "/a/../bb", "//x"}) EXPECT_TRUE(posix::IsAbs(p)) << p;
  for (const char* p : {"", ".", "./", "..", "lala", "C:\\x", "\\x"}) {
    EXPECT_FALSE(posix::IsAbs(p)) << p;
  }
}

TEST(WindowsPath, IsAbs) {
  for (const char* p :
       {"C:\\", "c:\\a\\b", "c:/a/b", "\\\\host\\share", "\\\\host\\share\\",
        "\\\\host\\share\\foo", "//host/share/foo/bar", "\\\\?\\a\\b\\c", "\\??\\a\\b\\c"}) {
    EXPECT_TRUE(windows::IsAbs(p)) << p;
  }
  // A root without a drive, or a drive without a root, is still relative.
  for (const char* p : {"", "c\\", "c::", "c:", "c:a\\b", "/", "\\", "\\Windows", "a"}) {
    EXPECT_FALSE(windows::IsAbs(p)) << p;
  }
}

TEST(WindowsPath, VolumeNameLen) {
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"", 0},
      {"c:", 2},
      {"c:\\x", 2},
      {"x", 0},
      {"\\x", 0},
      {"\\\\host\\share\\x", 12},
      {"//host/share", 12},
      {"\\\\host", 6},
      {"\\\\.\\UNC\\host\\share\\x", 18},
      {"\\\\?\\c:\\x", 6},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(windows::VolumeNameLen(p), want) << p;
  EXPECT_EQ(posix::VolumeNameLen("c:\\x"), 0u);
}

struct RelCase {
  std::string base, target, want;  // want "" means an error
};

void CheckRel(const std::vector<RelCase>& cases,
              Result<std::string> (*rel)(std::string_view, std::string_view)) {
  for (const RelCase& c : cases) {
    Result<std::string> got = rel(c.base, c.target);
    if (c.want.empty()) {
      ASSERT_FALSE(got.ok()) << c.base << " -> " << c.target;
      EXPECT_EQ(got.error().message(), "Rel: can't make " + c.target + " relative to " + c.base);
    } else {
      ASSERT_TRUE(got.ok()) << c.base << " -> " << c.target << ": " << got.error().message();
      EXPECT_EQ(*got, c.want) << c.base << " -> " << c.target;
    }
  }
}

TEST(PosixPath, Rel) {
  CheckRel(
      {
          {"a/b", "a/b", "."},
          {"a/b/.", "a/b", "."},
          {"./a/b", "a/b", "."},
          {"ab/cd", "ab/cde", "../cde"},
          {"ab/cd", "ab/c", "../c"},
          {"a/b", "a/b/c/d", "c/d"},
          {"a/b", "a/b/../c", "../c"},
          {"a/b/c", "a/c/d", "../../c/d"},
          {"a/b/c/d/", "a/b/", "../.."},
          {"../../a/b", "../../a/b/c/d", "c/d"},
          {"/a/b", "/c/d", "../../c/d"},
          {"/", "/a/b", "a/b"},
          {"/home/u/.codex", "/home/u/.codex/sessions/2025/x.jsonl", "sessions/2025/x.jsonl"},
          {"/home/u/.codex", "/home/u/other", "../other"},
          {".", "a/b", "a/b"},
          {".", "..", ".."},
          // Names differing in case are different here.
          {"/A", "/a", "../a"},
          // Not possible lexically, or one absolute and one relative.
          {"..", ".", ""},
          {"..", "a", ""},
          {"../..", "..", ""},
          {"a", "/a", ""},
          {"/a", "a", ""},
      },
      &posix::Rel);
}

TEST(WindowsPath, Rel) {
  CheckRel(
      {
          {"C:a\\b\\c", "C:a/b/d", "..\\d"},
          {"C:\\Projects", "c:\\projects\\src", "src"},
          {"C:\\Projects", "c:\\projects", "."},
          {"C:\\Projects\\a\\..", "c:\\projects", "."},
          {"C:\\Users\\u\\.codex", "C:\\Users\\u\\.codex\\sessions\\x.jsonl", "sessions\\x.jsonl"},
          {"\\\\host\\share", "\\\\host\\share\\file.txt", "file.txt"},
          {"\\\\host\\share\\a", "\\\\HOST\\Share\\b", "..\\b"},
          // Another drive or share cannot be reached.
          {"C:\\", "D:\\", ""},
          {"C:", "D:", ""},
          {"C:\\a", "D:\\a", ""},
          {"\\\\host\\share\\a", "\\\\host\\other\\a", ""},
          {"C:\\a", "\\\\host\\share\\a", ""},
          // Rooted and unrooted paths on one drive.
          {"C:\\a", "C:a", ""},
          {"\\a", "a", ""},
      },
      &windows::Rel);
}

TEST(PathAbsAgainst, BothRules) {
  EXPECT_EQ(posix::AbsAgainst("x/../y", "/work"), "/work/y");
  EXPECT_EQ(posix::AbsAgainst("/a/./b/", "/work"), "/a/b");
  EXPECT_EQ(posix::AbsAgainst("", "/work/"), "/work");
  EXPECT_EQ(posix::AbsAgainst("..", "/"), "/");

  const std::vector<std::pair<std::string, std::string>> windows_cases = {
      {"x\\..\\y", "C:\\work\\y"},
      {"D:\\a\\.\\b\\", "D:\\a\\b"},
      {"", "C:\\work"},
      // A root without a drive is the root of the current drive.
      {"\\top", "C:\\top"},
      // A drive without a root is that drive's folder: ours for C, the root
      // for any other.
      {"c:x", "C:\\work\\x"},
      {"D:x", "D:\\x"},
      {"\\\\host\\share\\x", "\\\\host\\share\\x"},
  };
  for (const auto& [p, want] : windows_cases) {
    EXPECT_EQ(windows::AbsAgainst(p, "C:\\work"), want) << p;
  }
  EXPECT_EQ(windows::AbsAgainst("\\top", "\\\\host\\share\\dir"), "\\\\host\\share\\top");
}

}  // namespace
}  // namespace ploven::path
