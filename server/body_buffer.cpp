/*
 * Holds a request body with kBodyPadding zeroed bytes kept after it. Append grows the buffer
 * through Reserve, which uses realloc while the capacity stays under 1 MiB, moves the body once
 * into an anonymous mapping, and then grows that mapping with mremap. mapped_ tells the destructor
 * whether to munmap or free.
 */
#include "server/body_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "server/body.h"

namespace ploven::server {
namespace {

constexpr size_t kMapFrom = size_t{1} << 20;

char* Map(size_t n) {
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, n, MADV_HUGEPAGE);  // advice only; without it we are just slower
  return static_cast<char*>(p);
}

}  // namespace

BodyBuffer::~BodyBuffer() {
  if (mapped_) {
    munmap(data_, cap_);
  } else {
    std::free(data_);
  }
}

bool BodyBuffer::Reserve(size_t n) {
  // Refuses sizes whose padding would overflow size_t.
  if (n > SIZE_MAX - kBodyPadding) return false;
  size_t want = n + kBodyPadding;
  if (want <= cap_) return true;
  char* fresh = nullptr;
  if (mapped_) {
    void* p = mremap(data_, cap_, want, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return false;
    madvise(p, want, MADV_HUGEPAGE);
    fresh = static_cast<char*>(p);
  } else if (want >= kMapFrom) {
    fresh = Map(want);
    if (fresh == nullptr) return false;
    if (size_ > 0) std::memcpy(fresh, data_, size_);
    std::free(data_);
    mapped_ = true;
  } else {
    fresh = static_cast<char*>(std::realloc(data_, want));
    if (fresh == nullptr) return false;
  }
  data_ = fresh;
  cap_ = want;
  // The padding is read by the parser, never interpreted; zero it so no
  // tool sees uninitialised memory.
  std::memset(data_ + size_, 0, std::min(kBodyPadding, cap_ - size_));
  return true;
}

bool BodyBuffer::Append(const char* data, size_t n) {
  // Reserving at least twice the current size keeps many small appends cheap: with size_ 1000 and
  // n 10, Reserve(2000) leaves cap_ at 2064.
  if (size_ + n + kBodyPadding > cap_ && !Reserve(std::max(size_ + n, size_ * 2))) return false;
  std::memcpy(data_ + size_, data, n);
  size_ += n;
  std::memset(data_ + size_, 0, std::min(kBodyPadding, cap_ - size_));
  return true;
}

}  // namespace ploven::server
