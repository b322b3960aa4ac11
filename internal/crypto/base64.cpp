// Standard base64 with padding. The decoder works one quantum of four
// characters at a time and its error offsets are part of the blob format's
// observable behaviour: line breaks are skipped anywhere, padding is strict
// and must end the input, leftover bits in the last character are ignored.
#include <openssl/evp.h>

#include <array>
#include <string>

#include "internal/crypto/crypto.h"

namespace ploven::crypto {
namespace {

constexpr uint8_t kInvalid = 0xff;

constexpr std::array<uint8_t, 256> MakeDecodeMap() {
  std::array<uint8_t, 256> m{};
  for (auto& v : m) v = kInvalid;
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    m[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
  return m;
}

constexpr std::array<uint8_t, 256> kDecodeMap = MakeDecodeMap();

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

Error Corrupt(size_t offset) {
  return Error("illegal base64 data at input byte " + std::to_string(offset));
}

// Decodes one quantum of up to four characters starting at `si`, appending
// its bytes to `out` and advancing `si`. Returns the offset of a fault, or
// npos. A quantum ending in padding must end the input, line breaks aside;
// its bytes are appended even when something follows.
size_t DecodeQuantum(std::string_view src, size_t& si, std::string& out, bool& done) {
  constexpr size_t kOk = std::string_view::npos;
  uint8_t dbuf[4] = {0, 0, 0, 0};
  size_t dlen = 4;
  size_t fault = kOk;
  for (size_t j = 0; j < 4;) {
    if (si == src.size()) {
      if (j == 0) {
        done = true;
        return kOk;
      }
      // A partial quantum without padding.
      return si - j;
    }
    const char in = src[si++];
    const uint8_t v = kDecodeMap[static_cast<uint8_t>(in)];
    if (v != kInvalid) {
      dbuf[j++] = v;
      continue;
    }
    if (IsLineBreak(in)) continue;
    if (in != '=') return si - 1;
    // Padding: one "=" after three characters, two after two.
    if (j < 2) return si - 1;
    if (j == 2) {
      while (si < src.size() && IsLineBreak(src[si])) ++si;
      if (si == src.size()) return src.size();
      if (src[si] != '=') return si - 1;
      ++si;
    }
    while (si < src.size() && IsLineBreak(src[si])) ++si;
    if (si < src.size()) fault = si;
    dlen = j;
    done = true;
    break;
  }
  const uint32_t val = (uint32_t{dbuf[0]} << 18) | (uint32_t{dbuf[1]} << 12) |
                       (uint32_t{dbuf[2]} << 6) | uint32_t{dbuf[3]};
  const char bytes[3] = {static_cast<char>(val >> 16), static_cast<char>(val >> 8),
                         static_cast<char>(val)};
  out.append(bytes, dlen - 1);
  return fault;
}

}  // namespace

std::string B64e(std::string_view data) {
  // EVP_EncodeBlock takes an int length: feed it whole quanta at a time.
  constexpr size_t kChunk = 3 * 1024 * 1024;
  std::string out;
  out.resize((data.size() + 2) / 3 * 4);
  size_t pos = 0;
  for (size_t i = 0; i < data.size(); i += kChunk) {
    const size_t n = std::min(kChunk, data.size() - i);
    pos += static_cast<size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + pos),
        reinterpret_cast<const unsigned char*>(data.data() + i), static_cast<int>(n)));
  }
  out.resize(pos);
  return out;
}

Result<std::string> B64d(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  size_t si = 0;
  bool done = false;
  while (!done && si <= text.size()) {
    const size_t fault = DecodeQuantum(text, si, out, done);
    if (fault != std::string_view::npos) return Corrupt(fault);
  }
  return out;
}

}  // namespace ploven::crypto
