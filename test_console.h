// For tests: runs a function in a child process whose standard streams are
// a real pseudo-terminal, types a line on that terminal once the child has
// switched echo off, and returns what the terminal showed and what the
// function reported back.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace ploven::testconsole {

struct ConsoleRun {
  std::string shown;   // everything the terminal displayed
  std::string report;  // what the function returned
  bool typed = false;  // the child switched echo off and the line was typed
};

// Reads the master side until the child closes the terminal.
inline std::string drain(int fd) {
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

// `fn` runs in the child; `line` is typed (with a line feed) as soon as the
// terminal's echo is off, which is the child waiting for a hidden answer.
inline ConsoleRun runOnConsole(const std::function<std::string()>& fn, const std::string& line) {
  ConsoleRun run;
  int report[2];
  if (pipe(report) != 0) return run;
  std::fflush(stdout);  // the child must not repeat our buffered output
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    close(report[0]);
    std::string r = fn();
    std::fflush(stdout);
    (void)!write(report[1], r.data(), r.size());
    _exit(0);
  }
  close(report[1]);
  // Polling the terminal's mode is the only sign that the child is now
  // reading without echo; typing earlier would be echoed by the terminal.
  int status = 0;
  bool reaped = false;
  for (int i = 0; i < 60000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;  // it ended without asking
      break;
    }
    termios t{};
    if (tcgetattr(master, &t) != 0) break;
    if ((t.c_lflag & ECHO) == 0) {
      std::string typed = line + "\n";
      run.typed = write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
      break;
    }
    usleep(1000);
  }
  run.shown = drain(master);
  run.report = drain(report[0]);
  close(report[0]);
  if (!reaped) waitpid(pid, &status, 0);
  close(master);
  return run;
}

}  // namespace ploven::testconsole
