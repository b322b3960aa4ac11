#include "output.h"

#include <cstdio>

namespace ploven {
namespace {

// The innermost live capture, or null when writing to the real streams.
CaptureOutput* active = nullptr;

void writeTo(std::FILE* stream, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

CaptureOutput::CaptureOutput() : previous_(active) { active = this; }

CaptureOutput::~CaptureOutput() { active = previous_; }

void writeOut(std::string_view text) {
  if (active != nullptr) {
    active->out_.append(text);
    return;
  }
  writeTo(stdout, text);
}

void writeErr(std::string_view text) {
  if (active != nullptr) {
    active->err_.append(text);
    return;
  }
  writeTo(stderr, text);
}

void flushOut() { std::fflush(stdout); }

void flushErr() { std::fflush(stderr); }

}  // namespace ploven
