/*
 * Gives SQLite its own allocator: every block carries a 16-byte header holding the requested size,
 * blocks under kMapFrom come from malloc and larger ones from an anonymous mapping, and Free, Size
 * and Realloc read that header to pick the matching release path. InstallSqliteAllocator registers
 * the set once per process.
 */
#include "server/sqlite_alloc.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ploven::server {
namespace {

// 4 MiB, 4194304 bytes: the size from which a block gets its own mapping.
constexpr size_t kMapFrom = size_t{4} << 20;
// Each block starts with its size; 16 bytes keep the payload aligned.
constexpr size_t kHeader = 16;

void* Malloc(int n) {
  size_t size = static_cast<size_t>(n);
  char* p = nullptr;
  if (size < kMapFrom) {
    p = static_cast<char*>(std::malloc(size + kHeader));
    if (p == nullptr) return nullptr;
  } else {
    void* m =
        mmap(nullptr, size + kHeader, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    madvise(m, size + kHeader, MADV_HUGEPAGE);
    p = static_cast<char*>(m);
  }
  std::memcpy(p, &size, sizeof size);
  return p + kHeader;
}

size_t SizeOf(void* block) {
  size_t size;
  std::memcpy(&size, static_cast<char*>(block) - kHeader, sizeof size);
  return size;
}

void Free(void* block) {
  if (block == nullptr) return;
  size_t size = SizeOf(block);
  char* p = static_cast<char*>(block) - kHeader;
  if (size < kMapFrom) {
    std::free(p);
  } else {
    munmap(p, size + kHeader);
  }
}

int Size(void* block) { return block == nullptr ? 0 : static_cast<int>(SizeOf(block)); }

void* Realloc(void* block, int n) {
  size_t size = static_cast<size_t>(n);
  // Only when both the old and the new size are under kMapFrom can realloc keep the block; the
  // header is rewritten so Free later picks free.
  if (block != nullptr && size < kMapFrom && SizeOf(block) < kMapFrom) {
    char* p = static_cast<char*>(std::realloc(static_cast<char*>(block) - kHeader, size + kHeader));
    if (p == nullptr) return nullptr;
    std::memcpy(p, &size, sizeof size);
    return p + kHeader;
  }
  // Otherwise the data moves to a fresh block: growing 3 MiB to 5 MiB maps 5 MiB plus the header,
  // copies 3 MiB and releases the old block with free.
  void* fresh = Malloc(n);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    std::memcpy(fresh, block, std::min(SizeOf(block), size));
    Free(block);
  }
  return fresh;
}

// Rounds up to a multiple of 8, so 13 becomes 16.
int Roundup(int n) { return (n + 7) & ~7; }
int Init(void*) { return SQLITE_OK; }
void Shutdown(void*) {}

}  // namespace

void InstallSqliteAllocator() {
  static std::once_flag once;
  std::call_once(once, [] {
    static sqlite3_mem_methods methods = {Malloc,  Free, Realloc,  Size,
                                          Roundup, Init, Shutdown, nullptr};
    sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
  });
}

}  // namespace ploven::server
