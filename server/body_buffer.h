// The buffer a request body is received into. It keeps kBodyPadding spare
// bytes so the body can be parsed where it lies, and takes large sizes from
// their own mapping advised for transparent huge pages: touching a fresh
// 70 MB allocation page by page costs more than receiving it (one fault per
// 4 KiB page, expensive on virtual machines), with 2 MiB pages it is cheap.
#pragma once

#include <cstddef>
#include <string_view>

namespace ploven::server {

class BodyBuffer {
 public:
  BodyBuffer() = default;
  ~BodyBuffer();
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;

  // Room for `n` bytes of body in total; false when memory runs out.
  bool Reserve(size_t n);
  bool Append(const char* data, size_t n);

  std::string_view view() const { return {data_, size_}; }
  size_t size() const { return size_; }
  // Bytes that may be read from view().data(): size() plus the padding.
  size_t readable() const { return cap_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
  bool mapped_ = false;
};

}  // namespace ploven::server
