/*
 * Runs a program as a child with its three standard streams on pipes, feeding standard input and
 * collecting both outputs in one poll loop, and supplies temporary directories and the paths of
 * the binaries under test. Run prepares the resolved path, argv and merged environment before
 * fork, so the child only redirects, changes directory and execs. The parent then serves every
 * open pipe until both outputs close or the deadline passes, and reaps the child. TempDir makes a
 * unique directory under TMPDIR, and on destruction gives owner rights back to locked directories
 * if the first removal fails.
 */
#include "testing/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace ploven::testing {
namespace {

// Environment of the child: ours with the overrides applied.
std::vector<std::string> ChildEnv(const RunOptions& opts) {
  std::vector<std::string> env;
  // An inherited variable is kept only when opts.env does not name it. With env {"A": nullopt},
  // "A=1" is dropped and nothing is added; with {"A": "2"}, it is replaced by "A=2".
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string name(entry.substr(0, entry.find('=')));
    if (opts.env.count(name) == 0) env.emplace_back(entry);
  }
  for (const auto& [name, value] : opts.env) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// The program as execve needs it: a name without a slash is looked up on
// our PATH here, before fork, so the child does nothing but exec.
std::string Resolve(const std::string& program) {
  // A name with a slash, such as ./tool or /bin/sh, is used as is. Otherwise each PATH entry is
  // tried in order, and the first executable match wins.
  if (program.find('/') != std::string::npos) return program;
  const char* path = getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    // An empty PATH entry, as in "/bin::/usr/bin", stands for the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    // When no entry matches, the bare name is returned, so execve fails in the child and Run
    // reports exit code 127.
    if (colon == std::string_view::npos) return program;
    dirs.remove_prefix(colon + 1);
  }
}

// The pointers point into `strings`, which must outlive the result and must not be resized. The
// trailing nullptr ends the array, as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "testing::Run: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

// Setting fd to -1 is how the poll loop knows a stream is finished, and it makes a second call do
// nothing.
void CloseIf(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& opts) {
  // Writing to a child that has stopped reading must give EPIPE, not kill
  // the test; the child gets the default back before exec.
  signal(SIGPIPE, SIG_IGN);

  std::string path = Resolve(program);
  // argv[0] is the name as given, not the resolved path.
  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s = ChildEnv(opts);
  std::vector<char*> argv = Pointers(argv_s);
  std::vector<char*> envp = Pointers(env_s);

  // in stays {-1, -1} when input comes from /dev/null, so the later CloseIf(in[0]) and the in_fd
  // checks see no pipe.
  int in[2] = {-1, -1}, out[2], err[2];
  // O_CLOEXEC keeps these ends out of the exec'd program; the dup2 copies on 0, 1 and 2 do not
  // carry the flag.
  if (!opts.stdin_null && pipe2(in, O_CLOEXEC) != 0) Fail("pipe");
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) Fail("pipe");

  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls from here on. A process group of its
    // own lets a time-out kill whatever the program started, too.
    setpgid(0, 0);
    // The ignored SIGPIPE and any blocked signals would otherwise be inherited across exec.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int stdin_fd = opts.stdin_null ? open("/dev/null", O_RDONLY) : in[0];
    // These failures exit with 127 and no message, because standard error may not be the pipe yet.
    if (stdin_fd < 0 || dup2(stdin_fd, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) {
      _exit(127);
    }
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) {
      const char msg[] = "testing::Run: cannot change to the working directory\n";
      (void)!write(2, msg, sizeof msg - 1);
      _exit(127);
    }
    execve(path.c_str(), argv.data(), envp.data());
    const char msg[] = "testing::Run: exec failed\n";
    (void)!write(2, msg, sizeof msg - 1);
    _exit(127);
  }

  // The child's ends must be closed here too, or the output pipes would never report end of file.
  CloseIf(in[0]);
  close(out[1]);
  close(err[1]);
  int in_fd = in[1], out_fd = out[0], err_fd = err[0];
  // A non-blocking write returns EAGAIN when the pipe is full, instead of stalling while the child
  // waits for its own output to be read.
  if (in_fd >= 0) fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
  size_t written = 0;
  // With no data to send, input is closed at once, so the child sees end of file straight away.
  if (in_fd >= 0 && opts.stdin_data.empty()) CloseIf(in_fd);

  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opts.timeout_seconds);
  bool timed_out = false;
  char buf[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd fds[3];
    int n = 0;
    int order[3];
    // The set is rebuilt on every pass because streams close along the way, and order maps each
    // poll slot back to its descriptor.
    for (int fd : {out_fd, err_fd, in_fd}) {
      if (fd < 0) continue;
      fds[n] = {fd, static_cast<short>(fd == in_fd ? POLLOUT : POLLIN), 0};
      order[n++] = fd;
    }
    // The wait is capped at the time left and at one second.
    int r = poll(fds, n, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (r < 0 && errno != EINTR) Fail("poll");
    // On a timeout or EINTR the loop goes round again and recomputes the time left.
    if (r <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      int fd = order[i];
      if (fd == in_fd) {
        ssize_t w = write(fd, opts.stdin_data.data() + written, opts.stdin_data.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // Input closes once every byte is written, or on an error such as EPIPE from a child that
        // stopped reading; with SIGPIPE ignored, that arrives as an error return.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == opts.stdin_data.size()) {
          CloseIf(in_fd);
        }
        continue;
      }
      ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0) {
        (fd == out_fd ? result.out : result.err).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // End of file or a real read error finishes that stream; EAGAIN and EINTR leave it open
        // for the next poll.
        CloseIf(fd == out_fd ? out_fd : err_fd);
      }
    }
  }
  // The negative pid signals the child's whole process group, set by setpgid, so whatever it
  // started is killed too.
  if (timed_out) kill(-pid, SIGKILL);
  CloseIf(in_fd);
  CloseIf(out_fd);
  CloseIf(err_fd);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // After a time-out the result is -1 even if the child had exited by then, and a death by signal
  // also gives -1. For example, sh -c 'exit 3' gives 3.
  result.exit_code = (!timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string PlovenBin() { return PLOVEN_BIN; }
std::string RelayBin() { return PLOVEN_RELAY_BIN; }

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in the string's own buffer.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/ploven-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) Fail("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // remove_all returns uintmax_t(-1) on error, so the slow path below runs only when this attempt
  // failed.
  if (fs::remove_all(path_, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
  // A test may have taken permissions away (to provoke a write error);
  // give them back so the rest can go.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Only real directories are opened up, because removing an entry needs rights on its
    // directory. Symlinks are skipped, so targets outside the tree keep their permissions. Rights
    // granted before increment let the iterator descend into the directory just opened.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  // The iterator does not visit the root itself, so it is opened up separately.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::Sub(const std::string& rel) const {
  // A slash is added only when rel lacks one, so Sub("a/b") and Sub("/a/b") both give path_ +
  // "/a/b".
  if (rel.empty()) return path_;
  return path_ + (rel.front() == '/' ? "" : "/") + rel;
}

}  // namespace ploven::testing
