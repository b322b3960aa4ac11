/*
 * Parses and checks the JSON bodies of the key-parameter PUT, the session replace and the session
 * append, using simdjson's on-demand API over a padded buffer. ParseWrite serves both session
 * writes: a Members callback takes each top-level key, treats a null value as absent, and returns
 * false for keys it does not take. Meta and chunk content are kept as the raw text Sealed returns,
 * never re-serialized. After the members are read, the required fields are checked and the chunk
 * plain sizes must add up to size (replace) or to size minus base_size (append). ParseKdf instead
 * rebuilds the parameters as canonical JSON.
 */
#include "server/body.h"

#include "internal/json/json.h"
#include "server/body_json.h"

namespace ploven::server {
namespace {

using namespace body_json;
// simdjson's on-demand parser may read up to SIMDJSON_PADDING bytes past the input, so the body
// buffer's padding must cover at least that much.
static_assert(kBodyPadding >= simdjson::SIMDJSON_PADDING);

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

bool IsHash(std::string_view s) {
  // Exactly 64 characters from 0–9 and a–f; upper-case hex is rejected.
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Standard base64 with padding, as clients write the salt. A salt that no
// device can decode would lock every later device out of the account.
bool IsBase64(std::string_view s) {
  if (s.empty() || s.size() % 4 != 0) return false;
  // Counts the trailing '=' characters. For "c2FsdA==" the last other character is at index 5,
  // giving 8 − 5 − 1 = 2. For "====", npos wraps so pad equals the size, 4, which the next check
  // rejects.
  size_t pad = s.size() - s.find_last_not_of('=') - 1;
  if (pad > 2) return false;
  // Only the characters before the padding are checked, so an '=' anywhere else fails.
  for (size_t i = 0; i < s.size() - pad; ++i) {
    char c = s[i];
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/';
    if (!ok) return false;
  }
  return true;
}

Result<std::vector<ChunkIn>> Chunks(od::value v, Parse& parse) {
  od::json_type t;
  if (auto e = v.type().get(t)) return Invalid(e);
  if (t != od::json_type::array) {
    // The non-array value is walked first, and any error from that walk is reported before the
    // type message.
    if (auto e = Walk(v, 0)) return Invalid(e);
    return Error("\"chunks\" must be an array");
  }
  od::array arr;
  if (auto e = v.get_array().get(arr)) return Invalid(e);
  std::vector<ChunkIn> out;
  for (auto item : arr) {
    // Errors name the chunk by its zero-based index, for example "chunk 0: missing \"content\"".
    std::string where = "chunk " + std::to_string(out.size());
    od::value c;
    if (auto e = item.get(c)) return Invalid(e);
    od::json_type ct;
    if (auto e = c.type().get(ct)) return Invalid(e);
    if (ct != od::json_type::object) {
      if (auto e = Walk(c, 1)) return Invalid(e);
      return Error(where + " must be an object");
    }
    od::object o;
    if (auto e = c.get_object().get(o)) return Invalid(e);
    ChunkIn chunk;
    bool has_content = false, has_plain = false;
    for (auto field : o) {
      std::string_view key;
      if (auto e = field.unescaped_key().get(key)) return Invalid(e);
      od::value x;
      if (auto e = field.value().get(x)) return Invalid(e);
      bool is_null = false;
      // If the null test itself fails, the value is treated as not null and handled by its key's
      // branch.
      bool null_value = x.is_null().get(is_null) == simdjson::SUCCESS && is_null;
      if (key == "content") {
        // A null content counts as absent, and a repeated key replaces the earlier one. So
        // {"content":"x","content":null} fails with a missing content error.
        has_content = !null_value;
        if (null_value) continue;
        auto raw = Sealed(x, parse, where + ": \"content\"");
        if (!raw) return raw.error();
        chunk.content = *raw;
      } else if (key == "plain_size") {
        has_plain = !null_value;
        if (null_value) continue;
        auto n = Size(x, where + ": \"plain_size\"");
        if (!n) return n.error();
        chunk.plain_size = *n;
      } else if (!null_value) {
        if (auto e = Walk(x, 2)) return Invalid(e);
      }
    }
    if (!has_content) return Error(where + ": missing \"content\"");
    if (!has_plain) return Error(where + ": missing \"plain_size\"");
    // Chunks keep their array order.
    out.push_back(chunk);
  }
  return out;
}

// Everything a replace and an append share; an append also takes
// "base_size".
Result<AppendWrite> ParseWrite(std::string_view body, size_t readable, bool append) {
  Parse parse(body, readable);
  if (auto e = parse.Start()) return Invalid(e);
  AppendWrite out;
  // w aliases the write inside out, so a replace can later move it out alone.
  SessionWrite& w = out.write;
  bool has_meta = false, has_hash = false, has_size = false, has_chunks = false, has_base = false;
  Status s = Members(parse, [&](std::string_view key, od::value* v) -> Result<bool> {
    if (key == "meta") {
      has_meta = v != nullptr;
      // A null member arrives as nullptr and leaves the field missing.
      if (!v) return true;
      auto raw = Sealed(*v, parse, "\"meta\"");
      if (!raw) return raw.error();
      w.meta = *raw;
    } else if (key == "content_hash") {
      has_hash = v != nullptr;
      if (!v) return true;
      auto hash = Text(*v, "\"content_hash\"");
      if (!hash || !IsHash(*hash)) {
        // A Text error starting with "invalid JSON" passes through unchanged; any other failure,
        // or a badly formed hash, gets the format message.
        if (!hash && hash.error().message().rfind("invalid JSON", 0) == 0) return hash.error();
        return Error("\"content_hash\" must be 64 lower-case hexadecimal digits");
      }
      w.content_hash = *hash;
    } else if (key == "size") {
      has_size = v != nullptr;
      if (!v) return true;
      auto n = Size(*v, "\"size\"");
      if (!n) return n.error();
      w.size = *n;
    } else if (key == "device") {
      // "device" is optional: absent or null leaves it empty, and a later null clears an earlier
      // value.
      w.device.clear();
      if (!v) return true;
      auto device = Text(*v, "\"device\"");
      if (!device) return device.error();
      w.device = *device;
    } else if (key == "chunks") {
      has_chunks = v != nullptr;
      if (!v) return true;
      auto chunks = Chunks(*v, parse);
      if (!chunks) return chunks.error();
      w.chunks = std::move(chunks).value();
    } else if (key == "base_size" && append) {
      has_base = v != nullptr;
      if (!v) return true;
      auto n = Size(*v, "\"base_size\"");
      if (!n) return n.error();
      out.base_size = *n;
    } else {
      return false;
    }
    return true;
  });
  if (!s) return s.error();
  // Required fields are checked in this fixed order, and only the first missing one is reported.
  for (auto [present, key] : {std::pair{has_meta, "meta"},
                              {has_hash, "content_hash"},
                              {has_size, "size"},
                              {has_chunks, "chunks"}}) {
    if (!present) return Error("missing " + Quoted(key));
  }
  if (append && !has_base) return Error("missing \"base_size\"");

  int64_t total = 0;
  for (const ChunkIn& c : w.chunks) {
    // The check runs before the addition, so the running total can never wrap past INT64_MAX.
    if (c.plain_size > INT64_MAX - total) return Error("chunk plain sizes overflow");
    total += c.plain_size;
  }
  if (append) {
    // Checked first so the subtraction below cannot go negative.
    if (out.base_size > w.size) return Error("\"base_size\" must not exceed \"size\"");
    // For example, size 9 with base_size 5 needs chunk plain sizes adding up to exactly 4.
    if (total != w.size - out.base_size) {
      return Error("chunk plain sizes add up to " + std::to_string(total) +
                   ", but size minus base_size is " + std::to_string(w.size - out.base_size));
    }
  } else if (total != w.size) {
    return Error("chunk plain sizes add up to " + std::to_string(total) + ", but size is " +
                 std::to_string(w.size));
  }
  return out;
}

}  // namespace

Result<SessionWrite> ParseReplace(std::string_view body, size_t readable) {
  auto w = ParseWrite(body, readable, false);
  if (!w) return w.error();
  // A replace returns only the session write; base_size is neither taken nor needed.
  return std::move(w->write);
}

Result<AppendWrite> ParseAppend(std::string_view body, size_t readable) {
  return ParseWrite(body, readable, true);
}

Result<std::string> ParseKdf(std::string_view body, size_t readable) {
  Parse parse(body, readable);
  if (auto e = parse.Start()) return Invalid(e);
  // This array fixes both the key names and the order in which they are written out.
  static constexpr std::string_view kNumbers[] = {"opslimit", "memlimit", "alg", "keybytes"};
  std::optional<std::string> salt;
  int64_t numbers[4] = {};
  bool has_number[4] = {};
  Status s = Members(parse, [&](std::string_view key, od::value* v) -> Result<bool> {
    if (key == "salt") {
      // A null or repeated salt resets the earlier value, so a null salt ends as missing.
      salt.reset();
      if (!v) return true;
      auto text = Text(*v, "\"salt\"");
      if (!text || !IsBase64(*text)) {
        if (!text && text.error().message().rfind("invalid JSON", 0) == 0) return text.error();
        return Error("\"salt\" must be non-empty standard base64");
      }
      salt = *text;
      return true;
    }
    // Each numeric key maps to the slot at its index in kNumbers.
    for (size_t i = 0; i < 4; ++i) {
      if (key != kNumbers[i]) continue;
      has_number[i] = v != nullptr;
      if (!v) return true;
      auto n = Size(*v, Quoted(key));
      if (!n) return n.error();
      numbers[i] = *n;
      return true;
    }
    return false;
  });
  if (!s) return s.error();
  if (!salt) return Error("missing \"salt\"");
  json::Writer out;
  // Writing salt first and the numbers in kNumbers order gives one canonical text for any spacing
  // or key order of the same values.
  out.BeginObject().Key("salt").String(*salt);
  for (size_t i = 0; i < 4; ++i) {
    // Only the first missing number is reported; the partly written output is then discarded.
    if (!has_number[i]) return Error("missing " + Quoted(kNumbers[i]));
    out.Key(kNumbers[i]).Int(numbers[i]);
  }
  out.EndObject();
  return out.Take();
}

}  // namespace ploven::server
