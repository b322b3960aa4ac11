// Writing the program's text. Commands print through these helpers, never
// through iostreams, so every byte reaches the console unchanged and tests
// can capture what a command wrote.
#pragma once

#include <string>
#include <string_view>

namespace ploven {

// Writes text to standard output or standard error as is.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// Pushes buffered output to the console; error lines are written after
// flushOut so that both streams appear in the order they were produced.
void flushOut();
void flushErr();

// While an instance lives, writeOut and writeErr append to its strings
// instead of the standard streams. For tests; instances nest.
class CaptureOutput {
 public:
  CaptureOutput();
  ~CaptureOutput();
  CaptureOutput(const CaptureOutput&) = delete;
  CaptureOutput& operator=(const CaptureOutput&) = delete;

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  friend void writeOut(std::string_view text);
  friend void writeErr(std::string_view text);

  std::string out_;
  std::string err_;
  CaptureOutput* previous_;
};

}  // namespace ploven
