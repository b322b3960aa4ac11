/*
 * Computes an Argon2 tag from a password and salt, using libsodium only for BLAKE2b. Argon2 hashes
 * every parameter and input into H0 and derives the first two blocks of each lane from it with
 * HashLong. It then fills memory pass by pass and slice by slice, each slice covering every lane
 * before the next starts, so that blocks of other lanes from earlier slices are complete when
 * FillSegment references them. The last block of every lane is XORed together and stretched into
 * the tag, and the working memory is wiped.
 */
#include "internal/crypto/argon2.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

namespace ploven::crypto::internal {
namespace {

// Hashed into H0 along with the other parameters.
constexpr uint32_t kVersion = 0x13;
constexpr uint32_t kSyncPoints = 4;  // segments per lane and pass
constexpr size_t kBlockWords = 128;  // 1024-byte blocks of 64-bit words
constexpr size_t kBlockBytes = kBlockWords * 8;

using Block = std::array<uint64_t, kBlockWords>;

void PutLE32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads little-endian: the loop runs from the last byte down, so in[0] ends up in the low eight
// bits.
uint64_t LoadLE64(const uint8_t* in) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

void StoreLE64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// BLAKE2b over a sequence of byte ranges, with an output of 1..64 bytes.
class Blake2b {
 public:
  // Final writes exactly outlen bytes to out, and the destructor wipes the hash state.
  explicit Blake2b(size_t outlen) : outlen_(outlen) {
    crypto_generichash_blake2b_init(&state_, nullptr, 0, outlen);
  }
  ~Blake2b() { sodium_memzero(&state_, sizeof state_); }
  Blake2b& Update(const uint8_t* data, size_t n) {
    crypto_generichash_blake2b_update(&state_, data, n);
    return *this;
  }
  Blake2b& Update(std::string_view s) {
    return Update(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  Blake2b& UpdateLE32(uint32_t v) {
    uint8_t b[4];
    PutLE32(b, v);
    return Update(b, 4);
  }
  void Final(uint8_t* out) { crypto_generichash_blake2b_final(&state_, out, outlen_); }

 private:
  crypto_generichash_blake2b_state state_;
  size_t outlen_;
};

// H' of RFC 9106 section 3.3: BLAKE2b stretched to any output length.
// `in` is the concatenation of the given parts.
void HashLong(std::span<uint8_t> out, std::initializer_list<std::span<const uint8_t>> in) {
  const size_t n = out.size();
  Blake2b first(std::min<size_t>(n, 64));
  // The output length is hashed ahead of the input, so it is bound into every output.
  first.UpdateLE32(static_cast<uint32_t>(n));
  for (auto part : in) first.Update(part.data(), part.size());
  // Up to 64 bytes, the single hash is the whole output.
  if (n <= 64) {
    first.Final(out.data());
    return;
  }
  uint8_t v[64];
  first.Final(v);
  size_t pos = 0;
  // r = ceil(n/32) - 2 full 64-byte hashes contribute their first halves.
  const size_t r = (n + 31) / 32 - 2;
  // Each round emits the first 32 bytes of the current 64-byte hash and then rehashes all 64. For
  // n = 1024, r = 30: 29 rounds plus the copy below give 960 bytes, and the final hash supplies
  // the last 64. The final length n - pos always lies between 33 and 64.
  for (size_t i = 1; i < r; ++i) {
    std::memcpy(out.data() + pos, v, 32);
    pos += 32;
    Blake2b(64).Update(v, 64).Final(v);
  }
  std::memcpy(out.data() + pos, v, 32);
  pos += 32;
  Blake2b(n - pos).Update(v, 64).Final(out.data() + pos);
  sodium_memzero(v, sizeof v);
}

// Computes x + y + 2*lo32(x)*lo32(y), wrapping modulo 2^64; the product of two 32-bit halves fits
// in 64 bits.
uint64_t BlaMka(uint64_t x, uint64_t y) {
  const uint64_t m = 0xffffffffULL;
  return x + y + 2 * ((x & m) * (y & m));
}

// n must be between 1 and 63; GB only passes 32, 24, 16 and 63, so the shift by 64 - n stays in
// range.
uint64_t Rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

void GB(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d) {
  a = BlaMka(a, b);
  d = Rotr(d ^ a, 32);
  c = BlaMka(c, d);
  b = Rotr(b ^ c, 24);
  a = BlaMka(a, b);
  d = Rotr(d ^ a, 16);
  c = BlaMka(c, d);
  b = Rotr(b ^ c, 63);
}

// The permutation P on 16 words picked from a block by index.
void Permute(Block& r, const std::array<size_t, 16>& i) {
  // v(k) is a reference into r, so GB rewrites the chosen words in place.
  auto v = [&](int k) -> uint64_t& { return r[i[k]]; };
  GB(v(0), v(4), v(8), v(12));
  GB(v(1), v(5), v(9), v(13));
  GB(v(2), v(6), v(10), v(14));
  GB(v(3), v(7), v(11), v(15));
  // The first four calls mix the columns of the 4x4 word grid, and the next four mix its
  // diagonals.
  GB(v(0), v(5), v(10), v(15));
  GB(v(1), v(6), v(11), v(12));
  GB(v(2), v(7), v(8), v(13));
  GB(v(3), v(4), v(9), v(14));
}

// The compression function G: next = P(prev ^ ref) ^ prev ^ ref, XORed into
// the old content of `next` when `with_xor` (passes after the first).
void Compress(const Block& prev, const Block& ref, Block& next, bool with_xor) {
  Block r;
  // r takes in all of prev and ref before next is written at the end, so next may be the same
  // block as ref, which NextAddresses relies on.
  for (size_t k = 0; k < kBlockWords; ++k) r[k] = prev[k] ^ ref[k];
  // keep holds the value XORed back in at the end; on later passes it also carries the old content
  // of next.
  Block keep = r;
  if (with_xor) {
    for (size_t k = 0; k < kBlockWords; ++k) keep[k] ^= next[k];
  }
  // Rows: the block as an 8x8 matrix of 16-byte registers, row i holding
  // words 16i .. 16i+15.
  for (size_t i = 0; i < 8; ++i) {
    std::array<size_t, 16> idx;
    for (size_t k = 0; k < 16; ++k) idx[k] = 16 * i + k;
    Permute(r, idx);
  }
  // Columns: register pair (2i, 2i+1) of every row.
  for (size_t i = 0; i < 8; ++i) {
    std::array<size_t, 16> idx;
    for (size_t k = 0; k < 8; ++k) {
      // For i = 0 the sixteen words are 0, 1, 16, 17, and so on up to 112, 113.
      idx[2 * k] = 2 * i + 16 * k;
      idx[2 * k + 1] = 2 * i + 16 * k + 1;
    }
    Permute(r, idx);
  }
  for (size_t k = 0; k < kBlockWords; ++k) next[k] = keep[k] ^ r[k];
}

void BlockFromBytes(Block& b, const uint8_t* bytes) {
  for (size_t k = 0; k < kBlockWords; ++k) b[k] = LoadLE64(bytes + 8 * k);
}

// memory holds lanes times lane_length blocks, with lane l starting at l*lane_length; lane_length
// is four segments.
struct Instance {
  Argon2Type type;
  uint32_t passes;
  uint32_t lanes;
  uint32_t lane_length;
  uint32_t segment_length;
  uint32_t memory_blocks;
  std::vector<Block> memory;
};

// Locates the block being computed; index is the block's offset within its segment.
struct Position {
  uint32_t pass;
  uint32_t lane;
  uint32_t slice;
  uint32_t index;
};

// Maps the low 32 pseudo-random bits to a block of the reference area
// (RFC 9106 section 3.4.2).
uint32_t IndexAlpha(const Instance& in, const Position& pos, uint32_t rand, bool same_lane) {
  // area is the number of candidate blocks. In the first pass these are the blocks already
  // finished: the earlier blocks of this lane except the previous one, or whole earlier slices of
  // another lane. In later passes they are the whole lane minus the segment being filled. In slice
  // 0 of pass 0, index starts at 2, so area is at least 1.
  uint32_t area;
  if (pos.pass == 0) {
    if (pos.slice == 0) {
      area = pos.index - 1;
    } else if (same_lane) {
      area = pos.slice * in.segment_length + pos.index - 1;
    } else {
      area = pos.slice * in.segment_length - (pos.index == 0 ? 1 : 0);
    }
  } else if (same_lane) {
    area = in.lane_length - in.segment_length + pos.index - 1;
  } else {
    area = in.lane_length - in.segment_length - (pos.index == 0 ? 1 : 0);
  }
  uint64_t rel = rand;
  // Squaring and taking the high half skews rel toward 0, so area - 1 - rel favours the most
  // recent candidates: rand = 0 picks offset area - 1, and a rand near 2^32 picks an offset near
  // 0.
  rel = (rel * rel) >> 32;
  rel = area - 1 - ((area * rel) >> 32);
  uint32_t start = 0;
  // Later passes count candidates from the start of the next slice and wrap around the lane; the
  // first pass and the last slice count from block 0.
  if (pos.pass != 0 && pos.slice != kSyncPoints - 1) {
    start = (pos.slice + 1) * in.segment_length;
  }
  return static_cast<uint32_t>((start + rel) % in.lane_length);
}

void NextAddresses(Block& address, Block& input) {
  static const Block kZero{};
  // input[6] is a counter, so each call yields a fresh block of 128 address words.
  input[6]++;
  Compress(kZero, input, address, false);
  Compress(kZero, address, address, false);
}

void FillSegment(Instance& in, Position pos) {
  const bool independent =
      in.type == Argon2Type::kI ||
      (in.type == Argon2Type::kId && pos.pass == 0 && pos.slice < kSyncPoints / 2);
  Block address{}, input{};
  if (independent) {
    input[0] = pos.pass;
    input[1] = pos.lane;
    input[2] = pos.slice;
    input[3] = in.memory_blocks;
    input[4] = in.passes;
    input[5] = static_cast<uint64_t>(in.type);
  }
  uint32_t start = 0;
  // i starts at 2 here, and the i % 128 check below does not fire again before i = 128, so the
  // first address block is made now.
  if (pos.pass == 0 && pos.slice == 0) {
    start = 2;  // the first two blocks of each lane come from H0
    if (independent) NextAddresses(address, input);
  }
  uint32_t cur = pos.lane * in.lane_length + pos.slice * in.segment_length + start;
  // The previous block wraps to the lane's last block when cur is the first block of a lane.
  uint32_t prev = (cur % in.lane_length == 0) ? cur + in.lane_length - 1 : cur - 1;
  for (uint32_t i = start; i < in.segment_length; ++i, ++cur, ++prev) {
    // After that wrapped start, once cur reaches offset 1, the previous block is the lane's first
    // block and not the stale wrapped value plus one.
    if (cur % in.lane_length == 1) prev = cur - 1;
    uint64_t rand;
    if (independent) {
      if (i % kBlockWords == 0) NextAddresses(address, input);
      rand = address[i % kBlockWords];
    } else {
      rand = in.memory[prev][0];
    }
    uint32_t ref_lane = static_cast<uint32_t>((rand >> 32) % in.lanes);
    // In the first slice of the first pass, the reference always stays in this lane.
    if (pos.pass == 0 && pos.slice == 0) ref_lane = pos.lane;
    pos.index = i;
    const uint32_t ref_index =
        IndexAlpha(in, pos, static_cast<uint32_t>(rand & 0xffffffffULL), ref_lane == pos.lane);
    const Block& ref = in.memory[static_cast<size_t>(ref_lane) * in.lane_length + ref_index];
    // The first pass overwrites each block, and later passes XOR the new value into the old one.
    Compress(in.memory[prev], ref, in.memory[cur], pos.pass != 0);
  }
}

}  // namespace

void Argon2(std::string_view password, std::string_view salt, const Argon2Params& params,
            std::span<uint8_t> tag) {
  assert(params.lanes >= 1 && params.passes >= 1 && tag.size() >= 16);
  Instance in;
  in.type = params.type;
  in.passes = params.passes;
  in.lanes = params.lanes;
  const uint32_t min_blocks = 2 * kSyncPoints * params.lanes;
  // Memory is raised to at least eight blocks per lane and then rounded down to a multiple of four
  // segments per lane: 100 KiB over 3 lanes gives segments of 8 blocks, lanes of 32 blocks and 96
  // blocks in all.
  uint32_t m = std::max(params.memory_kib, min_blocks);
  in.segment_length = m / (params.lanes * kSyncPoints);
  in.lane_length = in.segment_length * kSyncPoints;
  in.memory_blocks = in.lane_length * params.lanes;
  in.memory.resize(in.memory_blocks);

  // H0 over every parameter and input, each input preceded by its length.
  uint8_t h0[64 + 8];
  Blake2b h(64);
  // H0 hashes memory_kib as given, not the rounded block count.
  h.UpdateLE32(params.lanes)
      .UpdateLE32(static_cast<uint32_t>(tag.size()))
      .UpdateLE32(params.memory_kib)
      .UpdateLE32(params.passes)
      .UpdateLE32(kVersion)
      .UpdateLE32(static_cast<uint32_t>(params.type));
  for (std::string_view part : {password, salt, params.secret, params.ad}) {
    h.UpdateLE32(static_cast<uint32_t>(part.size())).Update(part);
  }
  h.Final(h0);

  uint8_t bytes[kBlockBytes];
  for (uint32_t lane = 0; lane < params.lanes; ++lane) {
    for (uint32_t j = 0; j < 2; ++j) {
      // The 8 bytes after the 64-byte H0 hold the block number and the lane, so each of the first
      // two blocks in every lane comes from a different input.
      PutLE32(h0 + 64, j);
      PutLE32(h0 + 68, lane);
      HashLong(bytes, {std::span<const uint8_t>(h0, sizeof h0)});
      BlockFromBytes(in.memory[static_cast<size_t>(lane) * in.lane_length + j], bytes);
    }
  }

  for (uint32_t pass = 0; pass < in.passes; ++pass) {
    for (uint32_t slice = 0; slice < kSyncPoints; ++slice) {
      for (uint32_t lane = 0; lane < in.lanes; ++lane) {
        FillSegment(in, Position{pass, lane, slice, 0});
      }
    }
  }

  // The final block is the XOR of the last block of every lane.
  Block last = in.memory[in.lane_length - 1];
  for (uint32_t lane = 1; lane < in.lanes; ++lane) {
    const Block& b = in.memory[static_cast<size_t>(lane) * in.lane_length + in.lane_length - 1];
    for (size_t k = 0; k < kBlockWords; ++k) last[k] ^= b[k];
  }
  for (size_t k = 0; k < kBlockWords; ++k) StoreLE64(bytes + 8 * k, last[k]);
  HashLong(tag, {std::span<const uint8_t>(bytes, sizeof bytes)});

  sodium_memzero(in.memory.data(), in.memory.size() * sizeof(Block));
  sodium_memzero(last.data(), sizeof last);
  sodium_memzero(bytes, sizeof bytes);
  sodium_memzero(h0, sizeof h0);
}

}  // namespace ploven::crypto::internal
