/*
 * Implements LineDecoder's three decoding paths and repairLine, which they rely on. fast parses
 * with simdjson, and if the line is rejected it repairs the line into repaired_ and parses it once
 * more. skim and full both leave their result in value_. Because repaired_ and value_ are reused,
 * a result lives only until the next call. Each path counts the lines it accepts in stats_, while
 * full counts every line handed to it.
 */
#include "internal/session/line_decoder.h"

#include "internal/base/utf8.h"

namespace ploven::session {

namespace {

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape at s[i], or -1 when there is none.
int escapeAt(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = 2; k < 6; k++) {
    const int h = hexVal(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

bool isHigh(int u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(int u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

bool repairLine(std::string_view line, std::string* out) {
  out->clear();
  out->reserve(line.size() + line.size() / 8 + kLinePadding);
  bool changed = false;
  size_t copied = 0;  // line[copied, i) is still to be appended
  // Appends the untouched run line[copied, i), then `with`, and skips n input bytes.
  auto replace = [&](size_t i, size_t n, std::string_view with) {
    out->append(line.substr(copied, i - copied));
    out->append(with);
    copied = i + n;
    changed = true;
  };
  for (size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '\\') {
      // Walk escapes pairwise so an escaped backslash is never taken for
      // the start of another escape.
      const int u = escapeAt(line, i);
      if (u < 0) {
        i += 2;
      } else if (isHigh(u) && isLow(escapeAt(line, i + 6))) {
        i += 12;
      } else if (isHigh(u) || isLow(u)) {
        replace(i, 6, "\\ufffd");
        i += 6;
      } else {
        i += 6;
      }
    } else if (c < 0x80) {
      i++;
    } else {
      const utf8::Rune r = utf8::Decode(line, i);
      // Only a one-byte replacement marks an invalid byte. A real U+FFFD in the input decodes with
      // size 3 and is kept. A cut "\xF0\x9F\x98" yields three replacements, one per byte.
      if (r.value == utf8::kReplacement && r.size == 1) {
        replace(i, 1, "\xEF\xBF\xBD");
      }
      i += r.size;
    }
  }
  // When nothing changed, out holds only a partial copy, which is why callers must check the
  // return value.
  if (!changed) return false;
  out->append(line.substr(copied));
  return true;
}

bool LineDecoder::fast(std::string_view line, simdjson::dom::element* root) {
  // Passing false keeps simdjson from copying the input: it reads the kLinePadding bytes after the
  // line in place, which is why Decode requires them.
  if (parser_.parse(line.data(), line.size(), false).get(*root) == simdjson::SUCCESS) {
    stats_.fast++;
    return true;
  }
  // If repair changes nothing, the rejection was not about encoding, and json::Decode is left to
  // decide.
  if (!repairLine(line, &repaired_)) return false;
  const size_t n = repaired_.size();
  // The padding is added after the n repaired bytes, while simdjson is given length n.
  repaired_.resize(n + kLinePadding);
  if (parser_.parse(repaired_.data(), n, false).get(*root) != simdjson::SUCCESS) return false;
  stats_.repaired++;
  return true;
}

bool LineDecoder::skim(std::string_view line) {
  if (!skimLine(line, &value_)) return false;
  stats_.skimmed++;
  return true;
}

const json::Value* LineDecoder::full(std::string_view line) {
  stats_.full++;
  Result<json::Value> v = json::Decode(line);
  if (!v.ok() || !v->is_object()) return nullptr;
  value_ = std::move(v).value();
  return &value_;
}

}  // namespace ploven::session
