// The lexical path algorithms shared by both rule sets. Transcripts and
// configuration written by earlier builds hold paths shaped by Go's
// path/filepath, so Clean, Base, Dir and Rel follow its algorithms step by
// step; only the rules (separators, volume names, case) differ per system
// and come in as a Rules type:
//   static constexpr char kSeparator;
//   static bool IsSeparator(char c);
//   static size_t VolumeNameLen(std::string_view p);
//   static bool SameWord(std::string_view a, std::string_view b);
//   static void PostClean(LazyBuf& out);   // after Clean's main loop
//   static std::string FromSlash(std::string s);
// Internal to this directory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace ploven::path::lexical {

// Output buffer of Clean that stays a view of the input until the output
// first differs from it; some Windows rules depend on whether it did.
class LazyBuf {
 public:
  LazyBuf(std::string_view path, std::string_view vol_and_path, size_t vol_len)
      : path_(path), vol_and_path_(vol_and_path), vol_len_(vol_len) {}

  char Index(size_t i) const { return modified_ ? buf_[i] : path_[i]; }
  void Append(char c) {
    if (!modified_) {
      if (w_ < path_.size() && path_[w_] == c) {
        ++w_;
        return;
      }
      buf_.assign(path_.substr(0, w_));
      modified_ = true;
    }
    buf_.resize(w_);
    buf_.push_back(c);
    ++w_;
  }
  // Inserts bytes at the front; only called once the buffer is modified.
  void Prepend(std::string_view s) {
    buf_.resize(w_);
    buf_.insert(0, s);
    w_ += s.size();
  }
  std::string String() const {
    if (!modified_) return std::string(vol_and_path_.substr(0, vol_len_ + w_));
    return std::string(vol_and_path_.substr(0, vol_len_)) + buf_.substr(0, w_);
  }

  size_t w() const { return w_; }
  void set_w(size_t w) { w_ = w; }
  bool modified() const { return modified_; }
  size_t vol_len() const { return vol_len_; }
  const std::string& buf() const { return buf_; }

 private:
  std::string_view path_;
  std::string_view vol_and_path_;
  size_t vol_len_;
  std::string buf_;
  size_t w_ = 0;
  bool modified_ = false;
};

template <typename R>
std::string Clean(std::string_view original) {
  const size_t vol_len = R::VolumeNameLen(original);
  std::string_view path = original.substr(vol_len);
  if (path.empty()) {
    if (vol_len > 1 && R::IsSeparator(original[0]) && R::IsSeparator(original[1])) {
      return R::FromSlash(std::string(original));  // a bare UNC volume
    }
    return std::string(original) + ".";
  }
  const bool rooted = R::IsSeparator(path[0]);
  const size_t n = path.size();
  LazyBuf out(path, original, vol_len);
  size_t r = 0;
  size_t dotdot = 0;  // where ".." must stop: the root or a leading "../.."
  if (rooted) {
    out.Append(R::kSeparator);
    r = dotdot = 1;
  }
  while (r < n) {
    if (R::IsSeparator(path[r])) {
      ++r;  // empty element
    } else if (path[r] == '.' && (r + 1 == n || R::IsSeparator(path[r + 1]))) {
      ++r;  // "."
    } else if (path[r] == '.' && path[r + 1] == '.' &&
               (r + 2 == n || R::IsSeparator(path[r + 2]))) {
      r += 2;
      if (out.w() > dotdot) {
        size_t w = out.w() - 1;
        while (w > dotdot && !R::IsSeparator(out.Index(w))) --w;
        out.set_w(w);
      } else if (!rooted) {
        if (out.w() > 0) out.Append(R::kSeparator);
        out.Append('.');
        out.Append('.');
        dotdot = out.w();
      }
    } else {
      if ((rooted && out.w() != 1) || (!rooted && out.w() != 0)) out.Append(R::kSeparator);
      for (; r < n && !R::IsSeparator(path[r]); ++r) out.Append(path[r]);
    }
  }
  if (out.w() == 0) out.Append('.');
  R::PostClean(out);
  return R::FromSlash(out.String());
}

template <typename R>
std::string Base(std::string_view p) {
  if (p.empty()) return ".";
  while (!p.empty() && R::IsSeparator(p.back())) p.remove_suffix(1);
  p.remove_prefix(R::VolumeNameLen(p));
  size_t i = p.size();
  while (i > 0 && !R::IsSeparator(p[i - 1])) --i;
  p.remove_prefix(i);
  if (p.empty()) return std::string(1, R::kSeparator);
  return std::string(p);
}

template <typename R>
std::string Dir(std::string_view p) {
  const size_t vol_len = R::VolumeNameLen(p);
  std::string vol = R::FromSlash(std::string(p.substr(0, vol_len)));
  size_t i = p.size();
  while (i > vol_len && !R::IsSeparator(p[i - 1])) --i;
  std::string dir = Clean<R>(p.substr(vol_len, i - vol_len));
  if (dir == "." && vol_len > 2) return vol;  // a UNC volume on its own
  return vol + dir;
}

template <typename R>
Result<std::string> Rel(std::string_view base_path, std::string_view targ_path) {
  const size_t base_vol_len = R::VolumeNameLen(base_path);
  const size_t targ_vol_len = R::VolumeNameLen(targ_path);
  const std::string base_vol = R::FromSlash(std::string(base_path.substr(0, base_vol_len)));
  const std::string targ_vol = R::FromSlash(std::string(targ_path.substr(0, targ_vol_len)));
  const std::string base_clean = Clean<R>(base_path);
  const std::string targ_clean = Clean<R>(targ_path);
  if (R::SameWord(targ_clean, base_clean)) return std::string(".");
  std::string_view base = std::string_view(base_clean).substr(base_vol_len);
  std::string_view targ = std::string_view(targ_clean).substr(targ_vol_len);
  static constexpr char kRoot[] = {R::kSeparator, '\0'};
  if (base == ".") {
    base = "";
  } else if (base.empty() && base_vol_len > 2) {
    base = kRoot;  // "\\host\share" is the root of its share
  }
  auto fail = [&] {
    return Error("Rel: can't make " + std::string(targ_path) + " relative to " +
                 std::string(base_path));
  };
  const bool base_slashed = !base.empty() && base[0] == R::kSeparator;
  const bool targ_slashed = !targ.empty() && targ[0] == R::kSeparator;
  if (base_slashed != targ_slashed || !R::SameWord(base_vol, targ_vol)) return fail();

  // Position base[b0:bi] and targ[t0:ti] at the first differing elements.
  const size_t bl = base.size();
  const size_t tl = targ.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && base[bi] != R::kSeparator) ++bi;
    while (ti < tl && targ[ti] != R::kSeparator) ++ti;
    if (!R::SameWord(targ.substr(t0, ti - t0), base.substr(b0, bi - b0))) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  if (base.substr(b0, bi - b0) == "..") return fail();
  if (b0 != bl) {
    // Base elements left: go up before going down.
    std::string out = "..";
    for (size_t i = b0; i < bl; ++i) {
      if (base[i] == R::kSeparator) {
        out += R::kSeparator;
        out += "..";
      }
    }
    if (t0 != tl) {
      out += R::kSeparator;
      out += targ.substr(t0);
    }
    return out;
  }
  return std::string(targ.substr(t0));
}

}  // namespace ploven::path::lexical
